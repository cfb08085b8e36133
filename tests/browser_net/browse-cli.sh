#!/usr/bin/env bash
# velto-browse as a command-line program against velto-node: exit codes, error lines, option
# parsing, JSON Lines, deep paths opened directly, Ctrl-C mid-walk and a closed output pipe.
#
#   browse-cli.sh BIN_DIR WORK_DIR
set -euo pipefail
bin=$1
work=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
run="$here/cmake/wine-run.sh --prefix browse_cli"
browse="$bin/velto-browse.exe"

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
  if [ "${line%$'\r'}" = ready ]; then ready=1; break; fi
done
cat <&4 >"$work/node.log" &
[ -n "$ready" ] || { echo "velto-node did not get ready"; cat "$work/node.err"; exit 1; }

# The node answers each command with one line in node.log.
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

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# name | exit | a line stdout must hold (grep -E, empty: none) | one stderr must hold | a text stderr must not hold | arguments
cases=$(cat <<'TABLE'
listing|0|^\\\\CONTROL-ROOM\\Mixer\\Tanks  type=5 \(item\)||browse failed|\\CONTROL-ROOM\Mixer
deep path opened directly|0|^\\\\CONTROL-ROOM\\Mixer\\Tanks\\T1 ||0x8|\\CONTROL-ROOM\Mixer\Tanks
deeper path opened directly|0|^\\\\CONTROL-ROOM\\Mixer\\Tanks\\T1\\Temperature ||0x8|\\CONTROL-ROOM\Mixer\Tanks\T1
walk with a failed path below the start|1|^  \\\\CONTROL-ROOM\\Mixer\\Tanks\\T1 |^velto-browse: \\\\CONTROL-ROOM\\Mixer\\Broken: 0x80004005 [A-Za-z]|browse failed|-rq \\CONTROL-ROOM\Mixer
combined short options with a value|0|^  \\\\PLANT-SOUTH\\Kühlung\\Ёмкости ||Ёмкость-1|-rqd1 \\PLANT-SOUTH
a value after a group of letters|0|^  \\\\PLANT-SOUTH\\Kühlung\\Ёмкости ||Ёмкость-1|-rqd 1 \\PLANT-SOUTH
a failed start with a system code|1||^velto-browse: \\\\CONTROL-ROOM\\Mixer\\Nothing: 0x80070002 [A-Za-z]|browse failed|\\CONTROL-ROOM\Mixer\Nothing
a path that does not parse|1||^velto-browse: \\\\\\x: 0x8ABC0101 [A-Za-z]|browse failed|\\\x
unknown option|2||^velto-browse: unknown option '-x'$|usage:|-rx \\CONTROL-ROOM
unknown long option|2||^Try 'velto-browse --help'\.$|usage:|--nothing
a path without \\\\|2||is not a browse path|usage:|CONTROL-ROOM
text rows leave zeros out|0|^\\\\CONTROL-ROOM\\Mixer  type=2 \(process\) separator=\\$||number=0|\\CONTROL-ROOM
--all-fields keeps every field|0|^\\\\CONTROL-ROOM\\Mixer  \[mask=008f\] type=2 separator="\\\\" number=0 word1=0$||0x8|--all-fields \\CONTROL-ROOM
--verbose names the libraries|0||^velto-browse: SKSOCK\.dll loaded from .*SKSOCK\.dll$|0x8|-v \\CONTROL-ROOM
--record of a failed start|1||^velto-browse: \\\\CONTROL-ROOM\\Mixer\\Nothing: 0x80070002 [A-Za-z].*; nothing recorded$|unknown code|--record @WORK@\nothing.plant \\CONTROL-ROOM\Mixer\Nothing
--record with a failed path below the start|0||^velto-browse: \\\\CONTROL-ROOM\\Mixer\\Broken: 0x80004005 [A-Za-z]|unknown code|--record @WORK@\mixer.plant -q \\CONTROL-ROOM\Mixer
--watch of a failed path|1||^velto-browse: \\\\CONTROL-ROOM\\Mixer\\Nothing: 0x80070002 [A-Za-z]|watching|-w \\CONTROL-ROOM\Mixer\Nothing
a name velto.ini cannot hold|1||^velto-browse: a\\b cannot be registered: [a-z]|unknown code|--register a\b
TABLE
)
work_win="Z:$(echo "$work" | tr / '\\')"
while IFS='|' read -r name want out err absent args; do
  args=${args//@WORK@/$work_win}
  code=0
  # shellcheck disable=SC2086 # the arguments are split at blanks on purpose
  $run "$browse" $args >"$work/out.txt" 2>"$work/err.txt" || code=$?
  tr -d '\r' <"$work/out.txt" >"$work/out.clean"
  tr -d '\r' <"$work/err.txt" >"$work/err.clean"
  [ "$code" = "$want" ] || fail "$name: exit $code, not $want ($(head -c 300 "$work/err.clean"))"
  [ -z "$out" ] || grep -qE -- "$out" "$work/out.clean" || fail "$name: no line /$out/ on standard output"
  [ -z "$err" ] || grep -qE -- "$err" "$work/err.clean" || fail "$name: no line /$err/ on standard error: $(head -c 300 "$work/err.clean")"
  if [ -n "$absent" ] && grep -qF -- "$absent" "$work/out.clean" "$work/err.clean"; then fail "$name: '$absent' printed"; fi
done <<<"$cases"

# A machine the system cannot route to fails with a Windows Sockets code that the system's table
# may have no words for; the line still has some.
printf 'machine NOWHERE 255.255.255.255:1\ntimeout-ms 500\n' >"$work/nowhere-map.txt"
code=0
VELTO_NETWORK_MAP="Z:$(echo "$work/nowhere-map.txt" | tr / '\\')" $run "$browse" '\\NOWHERE' >/dev/null 2>"$work/err.txt" ||
  code=$?
tr -d '\r' <"$work/err.txt" >"$work/err.clean"
[ "$code" = 1 ] || fail "unroutable machine: exit $code, not 1"
grep -qE '^velto-browse: \\\\NOWHERE: 0x[0-9A-F]{8} [A-Za-z]' "$work/err.clean" && ! grep -q 'unknown code' "$work/err.clean" ||
  fail "unroutable machine: $(head -c 300 "$work/err.clean")"

# A registration where velto.ini cannot be written names the file and the system's reason: a
# folder stands where the Windows folder's velto.ini would be.
ini_folder="$SKBROW_WINE_ROOT/browse_cli/drive_c/windows/velto.ini"
if [ -e "$ini_folder" ]; then
  fail "velto.ini is already in the Windows folder of the prefix"
else
  mkdir "$ini_folder"
  code=0
  $run "$browse" --register NEW-ONE >"$work/out.txt" 2>"$work/err.txt" || code=$?
  rmdir "$ini_folder"
  tr -d '\r' <"$work/err.txt" >"$work/err.clean"
  [ "$code" = 1 ] || fail "unwritable velto.ini: exit $code, not 1"
  grep -qE '^velto-browse: NEW-ONE cannot be registered: C:\\windows\\velto\.ini cannot be written: [A-Za-z].* \(error 5\)$' \
    "$work/err.clean" || fail "unwritable velto.ini: $(head -c 300 "$work/err.clean")"
fi

# Without a network map, or with one that is not there: the root lists nothing and succeeds,
# and a warning says why.
for setting in unset 'Z:\nonexistent\network-map.txt'; do
  code=0
  if [ "$setting" = unset ]; then
    env -u VELTO_NETWORK_MAP $run "$browse" >"$work/out.txt" 2>"$work/err.txt" || code=$?
  else
    VELTO_NETWORK_MAP=$setting $run "$browse" >"$work/out.txt" 2>"$work/err.txt" || code=$?
  fi
  [ "$code" = 0 ] || fail "network map $setting: exit $code"
  grep -q '^velto-browse: warning: VELTO_NETWORK_MAP' "$work/err.txt" || fail "network map $setting: no warning"
done
$run "$browse" >/dev/null 2>"$work/err.txt"
if grep -q warning "$work/err.txt"; then fail "a warning with a readable network map"; fi

# JSON Lines: every line one object; records carry their path, failed paths their code and text.
code=0
$run "$browse" --jsonl -rq '\\CONTROL-ROOM\Mixer' >"$work/walk.jsonl" 2>/dev/null || code=$?
[ "$code" = 1 ] || fail "--jsonl walk exited $code"
python3 - "$work/walk.jsonl" <<'PY' || fail "JSON Lines shape"
import json, sys
lines = [l for l in open(sys.argv[1], encoding="utf-8").read().split("\n") if l.strip()]
objs = [json.loads(l) for l in lines]
records = [o for o in objs if "error" not in o]
failures = [o for o in objs if "error" in o]
assert any(r["path"] == "\\\\CONTROL-ROOM\\Mixer\\Tanks\\T1" and r["depth"] == 1 for r in records), records
assert all("fieldMask" in r for r in records)
assert [f["path"] for f in failures] == ["\\\\CONTROL-ROOM\\Mixer\\Broken"], failures
assert failures[0]["error"] == "0x80004005" and failures[0]["text"] and failures[0]["depth"] == 1, failures
PY

# Ctrl-C while a browse waits on a silent service: the JSON array is closed and the exit is 130.
# Wine turns SIGINT into the console's Ctrl-C event.
[ "$(node_cmd 'silent CONTROL-ROOM Mixer ZEZIRIVADI_BROWSER on')" = "ok silent on" ] || fail "silent not accepted"
mkfifo "$work/walk.fifo"
$run "$browse" -rq -j '\\CONTROL-ROOM\Mixer' >"$work/walk.fifo" 2>"$work/int.err" &
walk_pid=$!
: >"$work/int.json"
sent=
while IFS= read -r line; do
  printf '%s\n' "$line" >>"$work/int.json"
  # The record of Tanks is out: its item browser, which is silent, is asked next.
  case "$line" in *'Mixer\\Tanks"'*) [ -n "$sent" ] || { kill -INT "$walk_pid"; sent=1; } ;; esac
done <"$work/walk.fifo"
code=0
wait "$walk_pid" || code=$?
[ -n "$sent" ] || fail "Ctrl-C: the walk never reached Tanks"
[ "$code" = 130 ] || fail "Ctrl-C: exit $code, not 130"
python3 -c 'import json, sys; r = json.load(open(sys.argv[1], encoding="utf-8")); assert r[-1]["path"].endswith("Tanks"), r[-1]' \
  "$work/int.json" || fail "Ctrl-C: the JSON array is not whole"
[ "$(node_cmd 'silent CONTROL-ROOM Mixer ZEZIRIVADI_BROWSER off')" = "ok silent off" ] || fail "silent off not accepted"

# Standard output whose reading end is closed: the walk stops at its first line and exits 141.
python3 - "$run" "$browse" <<'PY' || fail "closed pipe"
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
p = subprocess.run(sys.argv[1].split() + [sys.argv[2], "-r", "\\\\CONTROL-ROOM"], stdout=w, stderr=subprocess.PIPE)
err = p.stderr.decode("utf-8", "replace").replace("\r", "")
assert p.returncode == 141, (p.returncode, err)
assert "velto-browse: 1 paths," in err, err  # the listing of the start, nothing below it
PY

exit $failed
