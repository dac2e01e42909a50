#!/usr/bin/env bash
# Builds the program (build/app/sarvin, release), after installing the
# headers the build needs when they are missing (Debian packages: fast_float
# and {fmt}, which read and write the entity-aware transformer's reals).
#   bash scripts/build.sh          installs what is missing, then builds
#   bash scripts/build.sh --deps   only installs what is missing
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
[ -e /usr/include/fast_float/fast_float.h ] || missing+=(libfast-float-dev)
[ -e /usr/include/fmt/compile.h ] || missing+=(libfmt-dev)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
[ "${1:-}" = "--deps" ] && exit 0

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSARVIN_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
