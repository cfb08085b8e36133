#!/usr/bin/env bash
# Builds everything and runs every test under Wine; exits non-zero on any failure.
#   scripts/test.sh [ctest arguments...]      e.g. scripts/test.sh -R vks
# BUILD_DIR (default build/) selects the build tree.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
mkdir -p "$build" && build=$(cd "$build" && pwd)
"$here/scripts/build.sh" "$build"

export SKBROW_WINE_ROOT=$build/wine
stop_servers() {
  for p in "$SKBROW_WINE_ROOT"/*/; do
    [ -d "$p" ] || continue
    WINEPREFIX=$p /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  done
  for p in "$SKBROW_WINE_ROOT"/*/; do
    [ -d "$p" ] || continue
    WINEPREFIX=$p /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
  done
}
trap stop_servers EXIT

cd "$build"
ctest --output-on-failure --timeout "${SKBROW_TEST_TIMEOUT:-900}" -j "${SKBROW_JOBS:-$(nproc)}" "$@"
