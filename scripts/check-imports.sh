#!/usr/bin/env bash
# Fails when a PE file is not x86-64 or imports a DLL other than Windows system DLLs and the two
# Velto protocol libraries (a MinGW runtime DLL would have to ship beside it).
#   check-imports.sh FILE...
set -euo pipefail
status=0
for f in "$@"; do
  dump=$(x86_64-w64-mingw32-objdump -p "$f")
  if ! grep -q '^Magic[[:space:]]*020b' <<<"$dump"; then
    echo "$f: not a PE32+ image" >&2; status=1
  fi
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll|user32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|ws2_32.dll|msvcrt.dll|\
      api-ms-win-*|ucrtbase.dll|sksock.dll|qvvxtcor.dll) ;;
      *) echo "$f: imports $dll" >&2; status=1 ;;
    esac
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
done
[ $status = 0 ] && echo "imports ok: $*"
exit $status
