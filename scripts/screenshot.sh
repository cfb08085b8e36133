#!/usr/bin/env bash
# A picture of velto-explorer: starts velto-node with the default plant on loopback and an X
# server of its own, opens the explorer on PATH and writes a PNG of its window once PATH's
# answer is shown (ImageMagick's import). Installs imagemagick with apt-get where it is missing.
# Leaves nothing running.
#   scripts/screenshot.sh [PATH] [OUT.png]     default '\\CONTROL-ROOM\Mixer', docs/explorer.png
# BUILD_DIR (default build/) selects the build tree; the programs run in the Wine prefix
# "screenshot" below BUILD_DIR/wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
path=${1:-'\\CONTROL-ROOM\Mixer'}
out=${2:-$here/docs/explorer.png}

if [ -z "${SKBROW_X_DISPLAY:-}" ]; then
  "$here/scripts/build.sh" "$build"
  exec "$here/scripts/with-xvfb.sh" "$0" "$@"
fi
if ! command -v import >/dev/null 2>&1; then
  apt-get install -y --no-install-recommends imagemagick >/dev/null 2>&1 ||
    { apt-get update >/dev/null 2>&1 && apt-get install -y --no-install-recommends imagemagick >/dev/null; }
fi

export SKBROW_WINE_ROOT=$build/wine
prefix=$SKBROW_WINE_ROOT/screenshot
run="$here/cmake/wine-run.sh --prefix screenshot"
work=$build/screenshot
rm -rf "$work"
mkdir -p "$work"
mkfifo "$work/node.in" "$work/node.out" "$work/explorer.out"
map="Z:$(echo "$work/network-map.txt" | tr / '\\')"
export VELTO_NETWORK_MAP=$map

node_pid=
explorer_pid=
stop_all() {
  exec 3>&- 2>/dev/null || true  # the end of the node's input stops it
  [ -z "$explorer_pid" ] || kill "$explorer_pid" 2>/dev/null || true
  WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
  [ -z "$node_pid" ] || wait "$node_pid" 2>/dev/null || true
  [ -z "$explorer_pid" ] || wait "$explorer_pid" 2>/dev/null || true
}
trap stop_all EXIT

$run reg add 'HKLM\Software\Quorvane\Velto' /v MachineName /t REG_SZ /d CONTROL-ROOM /f >/dev/null 2>&1
$run "$build/bin/velto-node.exe" --map "$map" <"$work/node.in" >"$work/node.out" 2>"$work/node.err" &
node_pid=$!
exec 3>"$work/node.in"
exec 4<"$work/node.out"
ready=
while IFS= read -r -t 60 line <&4; do
  [ "${line%$'\r'}" = ready ] && { ready=1; break; }
done
cat <&4 >/dev/null 3>&- &
exec 4<&-
[ -n "$ready" ] || { echo "screenshot: velto-node did not start" >&2; cat "$work/node.err" >&2; exit 1; }

$run "$build/bin/velto-explorer.exe" --ready "$path" >"$work/explorer.out" 2>"$work/explorer.err" 3>&- &
explorer_pid=$!
geometry=
read -r -t 60 word x y w h <"$work/explorer.out" && [ "$word" = ready ] && geometry=${w}x${h%$'\r'}+$x+$y
[ -n "$geometry" ] || { echo "screenshot: velto-explorer did not show $path" >&2; cat "$work/explorer.err" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
import -display "$SKBROW_X_DISPLAY" -window root -crop "$geometry" +repage "$out"
echo "$out"
