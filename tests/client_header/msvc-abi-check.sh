#!/usr/bin/env bash
# Compiles HeaderUse.c with clang in MSVC mode (x86_64-pc-windows-msvc: the MSVC record layout,
# calling convention and, for C++, the MSVC vtable rules), so that the client header's layout
# assertions hold for MSVC clients too. There is no MSVC SDK here: the MinGW-w64 headers stand in
# for it (and libstdc++'s for C++); -fgnuc-version makes them take their GNU attribute forms,
# which clang understands.
#
#   msvc-abi-check.sh c|c++ SOURCE_ROOT INCLUDE_DIR...
#   msvc-abi-check.sh link SOURCE_ROOT BIN_DIR SKBROW_LIB MINGW_LIB_DIR
#       builds MsvcClient.c into BIN_DIR with lld-link and skbrow.lib and runs it under Wine.
set -euo pipefail
lang=$1
root=$2
shift 2
if [ "$lang" = link ]; then
  bin=$1 implib=$2 libdir=$3
  for tool in clang lld-link; do
    command -v $tool >/dev/null || { echo "msvc-abi-check.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  obj=$bin/msvc_client.obj
  set -x
  clang --target=x86_64-pc-windows-msvc -fgnuc-version=12 -std=c11 -O1 -Wall -Wextra -Werror -DSKBROW_EXPECT_MSVC \
    -I "$root" -isystem "$libdir/../include" -c "$root/tests/client_header/MsvcClient.c" -o "$obj"
  # No C runtime: the system DLLs' import libraries of MinGW-w64 are COFF archives lld-link reads.
  lld-link /nologo /entry:ClientMain /subsystem:console /nodefaultlib /out:"$bin/msvc_client.exe" "$obj" \
    "$implib" "$libdir/libkernel32.a" "$libdir/liboleaut32.a"
  out=$("$root/cmake/wine-run.sh" --prefix client_header_msvc_link "$bin/msvc_client.exe")
  echo "$out"
  [ "${out%$'\r'}" = ok ]
  exit
fi
case $lang in
  c) std=-std=c11 ;;
  c++) std=-std=gnu++17 ;;  # libstdc++ refuses strict mode once the MinGW headers undefine __STRICT_ANSI__
  *) echo "msvc-abi-check.sh: c or c++, not $lang" >&2; exit 2 ;;
esac
command -v clang >/dev/null || { echo "msvc-abi-check.sh: clang is missing (scripts/setup.sh installs it)" >&2; exit 1; }
includes=()
for d in "$@"; do includes+=(-isystem "$d"); done
set -x
clang --target=x86_64-pc-windows-msvc -fsyntax-only -fgnuc-version=12 -Wall -Wextra -Werror \
  -DSKBROW_EXPECT_MSVC "$std" -I "$root" "${includes[@]}" -x "$lang" "$root/tests/client_header/HeaderUse.c"
