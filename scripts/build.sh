#!/usr/bin/env bash
# Builds skbrow and everything around it into BUILD_DIR (default build/); binaries land in BUILD_DIR/bin.
# SKBROW_BUILD_TYPE (default RelWithDebInfo) and SKBROW_UBSAN=ON (undefined-behaviour traps) apply
# when the build tree is first configured.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
"$here/scripts/setup.sh"

type=${SKBROW_BUILD_TYPE:-RelWithDebInfo}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE="$type" -DSKBROW_UBSAN="${SKBROW_UBSAN:-OFF}" >/dev/null
fi
cmake --build "$build" --parallel "${SKBROW_JOBS:-$(nproc)}"
