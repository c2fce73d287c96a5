#!/usr/bin/env bash
# What `make fuzz` needs beyond the ordinary setup: Debian's clang with its
# compiler runtime (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer),
# and wabt's interpreter built by that clang with the same sanitizers, so the
# plug-in target sees coverage inside the interpreter too. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

DEBIAN_PACKAGES=(clang libclang-rt-14-dev)
missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "setup-fuzz: installing Debian packages: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

bash scripts/build-wabt.sh fuzz
