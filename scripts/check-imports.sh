#!/usr/bin/env bash
# Fails when a PE file is not x86-64 or imports a DLL other than Windows system DLLs and the two
# Velto protocol libraries (a MinGW runtime DLL would have to ship beside it). With --system-only
# the protocol libraries count as foreign too.
#   check-imports.sh [--system-only] FILE...
set -euo pipefail
status=0
protocols='sksock.dll|qvvxtcor.dll'
if [ "${1:-}" = --system-only ]; then
  protocols='-'; shift
fi
for f in "$@"; do
  dump=$(x86_64-w64-mingw32-objdump -p "$f")
  if ! grep -q '^Magic[[:space:]]*020b' <<<"$dump"; then
    echo "$f: not a PE32+ image" >&2; status=1
  fi
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll|user32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|ws2_32.dll|msvcrt.dll|\
      api-ms-win-*|ucrtbase.dll) ;;
      *)
        if [[ "${dll,,}" =~ ^($protocols)$ ]]; then :; else echo "$f: imports $dll" >&2; status=1; fi ;;
    esac
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
done
[ $status = 0 ] && echo "imports ok: $*"
exit $status
