#!/usr/bin/env bash
# The main job, end to end: installs what is missing, builds, starts velto-node with the default
# plant on loopback, registers a machine that nothing advertises, and walks the whole network
# from the root "\\" with velto-browse through skbrow.dll: the local machine (named as the
# plant names it, through the map's host-machine-name), the registered one, the advertised ones
# with their flags, their processes and what those publish. The plant's machines speak different protocols: CONTROL-ROOM both,
# PLANT-NORTH the legacy protocol only, PLANT-SOUTH Velto XT only; qvvxtcor.dll is installed in
# the prefix's shared folder as an installation puts it. Prints the tree and how many requests
# each protocol carried, and stops the node. Leaves nothing running.
#
#   scripts/demo.sh [PATH] [DEPTH] [MAX]   default '\\', 4, and 8 records shown per listing
#
# BUILD_DIR (default build/) selects the build tree. Both programs run under Wine in a prefix of
# their own ("demo", below BUILD_DIR/wine).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
path=${1:-'\\'}
depth=${2:-4}
max=${3:-8}

"$here/scripts/build.sh" "$build"

export SKBROW_WINE_ROOT=$build/wine
run="$here/cmake/wine-run.sh --prefix demo"
work=$build/demo
rm -rf "$work"
mkdir -p "$work"
mkfifo "$work/node.in" "$work/node.out"
# The node and the browser find each other through this map; Wine programs need its Windows path.
map="Z:$(echo "$work/network-map.txt" | tr / '\\')"
export VELTO_NETWORK_MAP=$map

node_pid=
drain_pid=
stop_all() {
  exec 3>&- 2>/dev/null || true  # the end of the node's input stops it
  if [ -n "$node_pid" ]; then
    for _ in $(seq 1 100); do kill -0 "$node_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$node_pid" 2>/dev/null || true
    wait "$node_pid" 2>/dev/null || true
  fi
  [ -z "$drain_pid" ] || wait "$drain_pid" 2>/dev/null || true
  WINEPREFIX=$SKBROW_WINE_ROOT/demo /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  WINEPREFIX=$SKBROW_WINE_ROOT/demo /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
}
trap stop_all EXIT

# The default plant with a protocol per machine: the services of PLANT-NORTH legacy only, those of
# PLANT-SOUTH XT only, CONTROL-ROOM's both (the default).
$run "$build/bin/velto-node.exe" --print-plant | tr -d '\r' | awk '
  /^machine / { m = $2 }
  /^service / && m == "PLANT-NORTH" { $0 = $0 " protocol=legacy" }
  /^service / && m == "PLANT-SOUTH" { $0 = $0 " protocol=xt" }
  { print }' >"$work/plant.txt"
plant="Z:$(echo "$work/plant.txt" | tr / '\\')"

# qvvxtcor.dll where an installation puts it: the shared folder's "Velto XT" (no "installDir").
$run reg delete 'HKLM\Software\Quorvane\VeltoXT' /v installDir /f >/dev/null 2>&1 || true
xt_dir="$SKBROW_WINE_ROOT/demo/drive_c/Program Files/Quorvane/Shared/Velto XT"
mkdir -p "$xt_dir"
cp "$build/bin/xt/qvvxtcor.dll" "$xt_dir/"

echo "== starting velto-node (default plant, one protocol mix per machine, loopback)"
$run "$build/bin/velto-node.exe" --plant "$plant" --map "$map" <"$work/node.in" >"$work/node.out" 2>"$work/node.err" &
node_pid=$!
exec 3>"$work/node.in"
exec 4<"$work/node.out"
ready=
while IFS= read -r -t 60 line <&4; do
  line=${line%$'\r'}
  echo "   $line"
  if [ "$line" = ready ]; then ready=1; break; fi
done
# The rest of the node's output (the request counters at its stop) goes to a file.
cat <&4 >"$work/node.rest" 3>&- &
drain_pid=$!
exec 4<&-
if [ -z "$ready" ]; then
  echo "velto-node did not start:" >&2
  cat "$work/node.err" >&2
  exit 1
fi

# The local machine is named by the map velto-node wrote (host-machine-name), not by the
# registry; ARCHIVE-01 is registered but nothing serves it.
$run reg delete 'HKLM\Software\Quorvane\Velto' /v MachineName /f >/dev/null 2>&1 || true
$run "$build/bin/velto-browse.exe" --register ARCHIVE-01

echo
echo "== the network from $path (velto-browse -r -d $depth -m $max)"
status=0
$run "$build/bin/velto-browse.exe" -q -r -d "$depth" -m "$max" "$path" 2>"$work/walk.err" || status=$?
cat "$work/walk.err" >&2
# Some paths fail on purpose: the plant's Broken listing, the registered machine that nothing
# serves and the machine the class-ads service advertises as offline. The walk did what it should
# when those are its only failures (velto-browse exits 1 for any failed path).
if [ "$status" = 1 ]; then
  unexpected=$(tr -d '\r' <"$work/walk.err" | grep -E '^velto-browse: \\\\.*: 0x[0-9A-F]{8} ' | sed 's/^velto-browse: //; s/: 0x.*//' |
    grep -vxF -e '\\CONTROL-ROOM\Mixer\Broken' -e '\\ARCHIVE-01' -e '\\OFFLINE-7' || true)
  if [ -z "$unexpected" ] && grep -qE ': 0x[0-9A-F]{8} ' "$work/walk.err"; then
    status=0
  else
    echo "unexpected failures: $unexpected" >&2
  fi
fi
echo
echo "== requests carried"
echo requests >&3
counts=
for _ in $(seq 1 100); do
  counts=$(tr -d '\r' <"$work/node.rest" | awk '/^(ok )?requests legacy/ { for (i = 1; i < NF; i++) if ($i == "legacy") print $(i + 1), $(i + 3) }' | tail -1)
  [ -z "$counts" ] || break
  sleep 0.1
done
if [ -n "$counts" ]; then
  set -- $counts
  echo "legacy protocol $1, Velto XT $2 (directory queries and service messages)"
else
  echo "velto-node printed no request counters" >&2
  status=1
fi
echo
echo "== stopping velto-node"
exit $status
