#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test skbrow. Safe to run again.
set -euo pipefail

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-x86-64-posix)
command -v x86_64-w64-mingw32-windres   >/dev/null 2>&1 || need+=(binutils-mingw-w64-x86-64)
[ -x /usr/lib/wine/wine64 ]                            || need+=(wine64)
command -v cmake >/dev/null 2>&1                       || need+=(cmake)
command -v ninja >/dev/null 2>&1                       || need+=(ninja-build)
[ -f /usr/src/googletest/CMakeLists.txt ]              || need+=(googletest)
command -v flock >/dev/null 2>&1                       || need+=(util-linux)
command -v python3 >/dev/null 2>&1                     || need+=(python3)
# The package: the MSVC import library (llvm-dlltool), the MSVC-ABI header check and client
# (clang, lld-link), the zip.
command -v llvm-dlltool >/dev/null 2>&1                || need+=(llvm)
command -v clang >/dev/null 2>&1                       || need+=(clang)
command -v lld-link >/dev/null 2>&1                    || need+=(lld)
command -v zip >/dev/null 2>&1                         || need+=(zip)
# The explorer's window tests and its picture: an X server without a screen, ImageMagick's import.
command -v Xvfb >/dev/null 2>&1                        || need+=(xvfb)
command -v import >/dev/null 2>&1                      || need+=(imagemagick)

# The network bed of scripts/testbed.sh (its CTest test skips without them, so a machine where
# they cannot be installed still builds and tests).
optional=()
command -v vde_switch >/dev/null 2>&1                  || optional+=(vde2)
command -v ip >/dev/null 2>&1                          || optional+=(iproute2)
command -v ping >/dev/null 2>&1                        || optional+=(iputils-ping)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing packages (${need[*]}); run as root or install them" >&2
    exit 1
  fi
  echo "setup: installing ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi
if [ ${#optional[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
  echo "setup: installing ${optional[*]} (for scripts/testbed.sh)" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q --no-install-recommends "${optional[@]}" >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q --no-install-recommends "${optional[@]}" >/dev/null 2>&1; } ||
    echo "setup: ${optional[*]} could not be installed; the bed's test will be skipped" >&2
fi
