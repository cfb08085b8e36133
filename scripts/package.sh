#!/usr/bin/env bash
# Builds skbrow, installs it into a staging folder and writes skbrow-<version>-win64.zip (the
# version is the top CMakeLists.txt's project version).
#   scripts/package.sh [OUT_DIR]     default: BUILD_DIR (default build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=${1:-$build}
"$here/scripts/build.sh" "$build"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }
name=skbrow-$version-win64
stage=$build/package-stage
rm -rf "$stage"
cmake --install "$build" --prefix "$stage/$name" >/dev/null
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/$name.zip"
(cd "$stage" && zip -qr -X "$out/$name.zip" "$name")
echo "$out/$name.zip"
