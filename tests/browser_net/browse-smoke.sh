#!/usr/bin/env bash
# End to end: velto-node plays the default plant on loopback, velto-browse walks it through
# skbrow.dll, and the walk must show the plant's entries.
#
#   browse-smoke.sh BIN_DIR WORK_DIR
#
# Both programs run under Wine in one prefix (cmake/wine-run.sh); the node's standard input is
# held open by this script, and closing it stops the node.
set -euo pipefail
bin=$1
work=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
run="$here/cmake/wine-run.sh --prefix browse_smoke"

rm -rf "$work"
mkdir -p "$work"
mkfifo "$work/node.in" "$work/node.out"
map="Z:$(echo "$work/network-map.txt" | tr / '\\')"
export VELTO_NETWORK_MAP=$map

node_pid=
stop_node() {
  exec 3>&- 2>/dev/null || true  # end of the node's input: it stops
  if [ -n "$node_pid" ]; then
    for _ in $(seq 1 100); do kill -0 "$node_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$node_pid" 2>/dev/null || true
    wait "$node_pid" 2>/dev/null || true
  fi
}
trap stop_node EXIT

$run "$bin/velto-node.exe" --map "$map" <"$work/node.in" >"$work/node.out" 2>"$work/node.err" &
node_pid=$!
exec 3>"$work/node.in"
exec 4<"$work/node.out"
ready=
while IFS= read -r -t 60 line <&4; do
  echo "node: $line"
  if [ "${line%$'\r'}" = ready ]; then ready=1; break; fi
done
cat <&4 >"$work/node.log" &  # keep draining what the node still says: command answers land here
[ -n "$ready" ] || { echo "velto-node did not get ready"; cat "$work/node.err"; exit 1; }

status=0
$run "$bin/velto-browse.exe" -r -d 3 -q '\\CONTROL-ROOM' >"$work/walk.txt" 2>"$work/walk.err" || status=$?
cat "$work/walk.txt"
cat "$work/walk.err" >&2
# The plant's Broken listing fails on purpose: the walk exits 1 and names that path alone.
failures=$(tr -d '\r' <"$work/walk.err" | grep -E '^velto-browse: \\\\.*: 0x[0-9A-F]{8} ' | sed 's/: 0x.*//' | sort -u)
[ "$failures" = 'velto-browse: \\CONTROL-ROOM\Mixer\Broken' ] || { echo "failed paths of the walk: $failures"; exit 1; }

missing=0
for entry in '\\CONTROL-ROOM\Mixer' "\\\\CONTROL-ROOM\\'Filler.A'" '\\CONTROL-ROOM\Mixer\Tanks' \
             '\\CONTROL-ROOM\Mixer\Recipes' '\\CONTROL-ROOM\Mixer\Tanks\T1' '\\PLANT-SOUTH\Kühlung' 'type=5' 'type=4'; do
  if ! grep -qF -- "$entry" "$work/walk.txt"; then
    echo "missing from the walk: $entry"
    missing=1
  fi
done
# A failing browse exits 1 with the HRESULT in hexadecimal.
bad=0
$run "$bin/velto-browse.exe" '\\\x' >/dev/null 2>"$work/bad.err" || bad=$?
grep -q '0x8ABC0101' "$work/bad.err" || { echo "no HRESULT for a bad path"; missing=1; }
[ "$bad" = 1 ] || { echo "a bad path exited $bad"; missing=1; }

# JSON output is one valid array holding the same entries.
$run "$bin/velto-browse.exe" -j '\\CONTROL-ROOM\Mixer' >"$work/mixer.json"
python3 - "$work/mixer.json" <<'PY' || missing=1
import json, sys
records = json.load(open(sys.argv[1], encoding="utf-8"))
names = {r["path"] for r in records}
assert "\\\\CONTROL-ROOM\\Mixer\\Tanks" in names, names
assert all("fieldMask" in r and "depth" in r for r in records)
PY
# Fault controls on the node's input: a cut reply fails the browse with the loss's code, and the
# same browse succeeds once replies are whole again.
node_cmd() {
  local before
  before=$(grep -c '' "$work/node.log" || true)
  echo "$1" >&3
  for _ in $(seq 1 200); do
    [ "$(grep -c '' "$work/node.log" || true)" -gt "$before" ] && break
    sleep 0.05
  done
  tail -n 1 "$work/node.log" | tr -d '\r'
}
[ "$(node_cmd 'cut CONTROL-ROOM Mixer PROCESS on')" = "ok cut on" ] || { echo "cut not accepted"; missing=1; }
cut=0
$run "$bin/velto-browse.exe" '\\CONTROL-ROOM\Mixer' >/dev/null 2>"$work/cut.err" || cut=$?
[ "$cut" = 1 ] && grep -q '0x8ABC0010' "$work/cut.err" || { echo "a cut reply gave $cut: $(cat "$work/cut.err")"; missing=1; }
[ "$(node_cmd 'cut CONTROL-ROOM Mixer PROCESS off')" = "ok cut off" ] || { echo "cut off not accepted"; missing=1; }
$run "$bin/velto-browse.exe" '\\CONTROL-ROOM\Mixer' >"$work/after.out" 2>"$work/after.err" || true
grep -qF 'Tanks' "$work/after.out" || { echo "no listing after the fault: $(cat "$work/after.err")"; missing=1; }
node_cmd counters | grep -q 'CONTROL-ROOM/Mixer/PROCESS=[1-9]' || { echo "no counters"; missing=1; }

# Registered machines through the ZRP_ exports.
$run "$bin/velto-browse.exe" --help | grep -q -- '--registered' || { echo "no --help"; missing=1; }
$run "$bin/velto-browse.exe" --register SMOKE-HOST || { echo "--register failed"; missing=1; }
$run "$bin/velto-browse.exe" --is-registered smoke-host || { echo "not registered"; missing=1; }
$run "$bin/velto-browse.exe" --registered | grep -q '^SMOKE-HOST' || { echo "not listed"; missing=1; }
$run "$bin/velto-browse.exe" --unregister SMOKE-HOST
if $run "$bin/velto-browse.exe" --is-registered SMOKE-HOST; then echo "still registered"; missing=1; fi

[ "$status" = 1 ] || { echo "velto-browse exited $status, not 1 (a failed path below the start)"; exit 1; }
exit $missing
