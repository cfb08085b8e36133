#!/usr/bin/env bash
# Runs the window tests under Wine with an X server of their own, in the Wine prefix PREFIX,
# and stops that prefix's server afterwards (its desktop belongs to the X server that goes).
#   run-ui-tests.sh PREFIX PROGRAM [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$1
shift
stop_prefix() {
  WINEPREFIX=$SKBROW_WINE_ROOT/$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  WINEPREFIX=$SKBROW_WINE_ROOT/$prefix /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
}
stop_prefix
trap stop_prefix EXIT
"$here/scripts/with-xvfb.sh" "$here/cmake/wine-run.sh" --prefix "$prefix" "$@"
