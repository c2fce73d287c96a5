#!/usr/bin/env bash
# Brings a machine from a fresh clone to a usable build environment: Debian
# packages, then a python3.13 virtual environment with the build and test
# tools. Idempotent and quick when everything is already in place.
set -euo pipefail
cd "$(dirname "$0")/.."

# wabt provides wat2wasm for the plug-in tests; dpkg-dev unpacks its source
# package; bsdutils has `script`, the terminal the progress-bar test runs in.
DEBIAN_PACKAGES=(g++ libgtest-dev libre2-dev libdeflate-dev wabt dpkg-dev bsdutils)

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "setup: installing Debian packages: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

find_python313() {
  local candidate
  for candidate in "$(command -v python3.13 || true)" "$HOME"/.pyenv/versions/3.13*/bin/python3.13 \
    /usr/local/bin/python3.13 /usr/bin/python3.13; do
    if [ -n "$candidate" ] && [ -x "$candidate" ] && "$candidate" -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

if ! .venv/bin/python -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
  python=$(find_python313) || { echo "setup: python3.13 not found" >&2; exit 1; }
  echo "setup: creating .venv with $python"
  rm -rf .venv
  "$python" -m venv .venv
fi

stamp=.venv/.requirements-installed
for requirements in requirements-dev.txt "$@"; do
  if [ ! -f "$stamp" ] || [ "$requirements" -nt "$stamp" ] || ! grep -qx "$requirements" "$stamp"; then
    echo "setup: installing $requirements into .venv"
    .venv/bin/python -m pip install -q --disable-pip-version-check -r "$requirements"
    { grep -vx "$requirements" "$stamp" 2>/dev/null || true; echo "$requirements"; } > "$stamp.new"
    mv "$stamp.new" "$stamp"
  fi
done

bash scripts/build-wabt.sh
