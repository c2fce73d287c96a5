#!/usr/bin/env bash
# Builds wabt's interpreter library once, position-independent, into
# .deps/wabt. Debian ships libwabt.a without PIC, so it cannot go into the
# Python module; its source package builds in about a minute on two cores.
# The interpreter keeps the calls that start a function without running it
# private; the host needs them to run every call under a fuel budget, so the
# build moves those three declarations into the public section.
# With the argument "fuzz" it builds a second copy into .deps/wabt-fuzz with
# clang, AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
# coverage, for the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

WABT_VERSION=1.0.32-1
flavour=${1:-release}
compiler=()
case "$flavour" in
  release) prefix=.deps/wabt ;;
  fuzz)
    prefix=.deps/wabt-fuzz
    flags="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -g"
    compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags")
    ;;
  *) echo "build-wabt: unknown flavour $flavour (release or fuzz)" >&2; exit 2 ;;
esac
stamp=$prefix/.built-$WABT_VERSION
[ -f "$stamp" ] && exit 0

if ! apt-cache showsrc wabt 2>/dev/null | grep -qx "Version: $WABT_VERSION"; then
  echo "setup: enabling Debian source packages"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/kirv-deb-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/kirv-deb-src.list >/dev/null
  fi
  $sudo apt-get update -qq
fi

work=$prefix-src
rm -rf "$work" "$prefix"
mkdir -p "$work"
(cd "$work" && apt-get source -qq "wabt=$WABT_VERSION" >/dev/null)
src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name "wabt-*" | head -n1)

# Make exactly PushValues, PushCall(const DefinedFunc&) and PopValues public.
header=$src/include/wabt/interp/interp.h
python3 - "$header" <<'PY'
import sys
path = sys.argv[1]
wanted = ("void PushValues(const ValueTypes&, const Values&);",
          "RunResult PushCall(const DefinedFunc&, Trap::Ptr* out_trap);",
          "void PopValues(const ValueTypes&, Values*);")
lines = open(path).read().split("\n")
found = 0
for i, line in enumerate(lines):
    if line.strip() in wanted:
        lines[i] = f" public:\n{line}\n private:"
        found += 1
if found != len(wanted):
    sys.exit(f"setup: expected the three Thread declarations in {path}, found {found}")
open(path, "w").write("\n".join(lines))
PY
# C++20 refuses a template-id on a destructor; the host is C++20.
sed -i 's/::~FreeList<\(Ref\|T\)>()/::~FreeList()/' "$src/include/wabt/interp/interp-inl.h"

.venv/bin/cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_MAKE_PROGRAM="$PWD/.venv/bin/ninja" \
  -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTS=OFF -DBUILD_TOOLS=OFF -DBUILD_LIBWASM=OFF \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON "${compiler[@]}" >/dev/null
.venv/bin/cmake --build "$work/build" -j "${JOBS:-2}" >/dev/null
mkdir -p "$prefix/lib" "$prefix/include"
cp "$work/build/libwabt.a" "$prefix/lib/"
cp -r "$src/include/wabt" "$prefix/include/"
cp "$work/build/include/wabt/config.h" "$prefix/include/wabt/"
rm -rf "$work"
touch "$stamp"
