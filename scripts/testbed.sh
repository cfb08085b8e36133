#!/usr/bin/env bash
# A network with delay for skbrow: one client and N machines, each in a network namespace of its
# own, in 198.18.0.0/24 with no route out. The client's side and the machines' side are two VDE
# switches joined by a wirefilter that holds every packet (SYNs too) for half the round trip in
# each direction; each namespace has a tap on its side's switch and static neighbour entries, so
# no ARP crosses the delay. Each machine runs velto-node with a plant of its own; the client gets
# one network map naming them all. Every namespace has its own Wine prefix, whose wineserver is
# started inside it (a socket belongs to the server's namespace, not the program's).
#
#   scripts/testbed.sh run [--machines N] [--rtt MS] [--timeout-ms MS] COMMAND [ARGS...]
#       brings the bed up, runs COMMAND (on the host, with SKBROW_BED set), then takes it down
#   scripts/testbed.sh check
#       the short run CTest makes: 3 machines at RTT 20 ms, both protocols (exit 77: skipped)
#   scripts/testbed.sh bench [--machines N] [--runs R] [--rtts MS,...] [--protocols legacy,xt]
#       the latency matrix (scripts/latency-bench.py) on a bed of N machines (default 30)
#
# Inside a run (SKBROW_BED names the bed's folder), COMMAND may call:
#   scripts/testbed.sh client PROGRAM [ARGS...]   a Windows program in the client namespace
#   scripts/testbed.sh protocol legacy|xt          which protocols the client's browser may use
#   scripts/testbed.sh cut M | mend M              takes machine M's link down or up again
#   scripts/testbed.sh rtt MS                      changes the round trip of the delay line
#   scripts/testbed.sh ping [M]                    measures the round trip to M (default M1), ms
#   scripts/testbed.sh node M LINE                 a velto-node command (docs/node-commands.md)
#
# Machines are M1..MN at 198.18.0.11.., the client 198.18.0.2; M1 is the local machine and
# advertises all of them through its class-ads service. Each machine has the process Proc with
# "PROCESS" (listing of \\Mi\Proc) and "ZEZIRIVADI_BROWSER" (items of \\Mi\Proc\Items, which
# Proc resolves to it). Runs as root. Everything it made (namespaces, taps, switches, nodes,
# wineservers, prefixes, folder) is removed on exit, error or Ctrl-C; names carry the process
# id, so two runs do not collide. BUILD_DIR (default build/) selects the build tree; it is not
# built here.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
build=$(cd "$build" 2>/dev/null && pwd || echo "$build")
export SKBROW_WINE_ROOT=${SKBROW_WINE_ROOT:-$build/wine}
WINESERVER=/usr/lib/wine/wineserver64
SKIP=77

die() { echo "testbed: $*" >&2; exit 1; }
mac_of() { printf '02:5b:00:00:00:%02x' "$1"; }  # $1 = last byte of the host's address
win_path() { echo "Z:$(echo "$1" | tr / '\\')"; }

# --- helpers used inside a run (SKBROW_BED set) ---------------------------------------------

bed_var() { sed -n "s/^$1=//p" "$SKBROW_BED/bed.env"; }
need_bed() { [ -n "${SKBROW_BED:-}" ] && [ -f "$SKBROW_BED/bed.env" ] || die "no bed: run this inside 'testbed.sh run'"; }
machine_index() {  # M -> its number; fails for a name the bed does not have
  local n=${1#[Mm]}
  [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -ge 1 ] && [ "$n" -le "$(bed_var machines)" ] || die "no machine $1"
  echo "$n"
}

client() {
  need_bed
  ip netns exec "$(bed_var prefix)c" env VELTO_NETWORK_MAP="$(bed_var winmap)" \
    "$here/cmake/wine-run.sh" --prefix "$(bed_var prefix)c" "$@"
}

# qvvxtcor.dll as an installation has it (cmake/Install.cmake): stripped of its debug information.
# The build's copy carries some 7 MB of it, which Wine reads in at every load, inside the timed
# part of a first browse; the legacy library is loaded with the program, before any timing.
installed_xt() {  # one copy per build tree, so that two builds can be timed on one bed
  local to; to="$SKBROW_BED/xt-$(printf %s "$build" | md5sum | cut -c1-8)"
  if [ ! -f "$to/qvvxtcor.dll" ]; then
    mkdir -p "$to"
    x86_64-w64-mingw32-objcopy --strip-all "$build/bin/xt/qvvxtcor.dll" "$to/qvvxtcor.dll"
  fi
  echo "$to"
}

set_protocol() {  # legacy: qvvxtcor.dll is not found, legacy only; xt: installed, XT preferred
  need_bed
  case $1 in
    legacy) client reg delete 'HKLM\Software\Quorvane\VeltoXT' /v installDir /f >/dev/null 2>&1 || true ;;
    xt) client reg add 'HKLM\Software\Quorvane\VeltoXT' /v installDir /t REG_SZ \
          /d "Z:$(installed_xt | tr / '\\')" /f >/dev/null 2>&1 ;;
    *) die "protocol legacy|xt" ;;
  esac
}

link() {  # $1 up|down, $2 machine
  need_bed
  local n; n=$(machine_index "$2")
  ip -n "$(bed_var prefix)m$n" link set "$(bed_var prefix)m$n" "$1"
}

set_rtt() {
  need_bed
  [[ "$1" =~ ^[0-9]+$ ]] || die "rtt takes whole milliseconds"
  # wirefilter holds each direction for the delay: half the round trip each way. Its management
  # socket answers a command with "1000 Success" (or an error) after the prompt.
  python3 - "$(bed_var dir)/wf.mgmt" "$1" <<'PY' || die "the delay line did not take the round trip"
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(5)
s.connect(sys.argv[1])
def until(token):
    data = b""
    while token not in data:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    return data
until(b"$ ")
s.sendall(("delay %g\n" % (int(sys.argv[2]) / 2)).encode())
sys.exit(0 if b"1000 Success" in until(b"$ ") else 1)
PY
}

ping_rtt() {  # median of 5 pings from the client, in ms
  need_bed
  local n; n=$(machine_index "${1:-M1}")
  ip netns exec "$(bed_var prefix)c" ping -n -q -c 5 -i 0.2 -W 2 "198.18.0.$((10 + n))" |
    awk -F/ '/^rtt|^round-trip/ { print $5 }'
}

node_cmd() {  # $1 machine, rest: the command; prints the node's answer
  need_bed
  local n; n=$(machine_index "$1"); shift
  local dir; dir=$(bed_var dir)
  local before; before=$(grep -c '' "$dir/m$n.log" || true)
  echo "$*" >"$dir/m$n.cmd"
  # The answer is the next line the node writes (its drain appends to the log).
  for _ in $(seq 1 200); do
    [ "$(grep -c '' "$dir/m$n.log" || true)" -gt "$before" ] && break
    sleep 0.05
  done
  sed -n "$((before + 1))p" "$dir/m$n.log" | tr -d '\r'
}

# --- bringing the bed up and down ----------------------------------------------------------

# Why this machine cannot carry a bed, or nothing when it can; installs vde2 when missing.
preflight() {
  [ "$(id -u)" = 0 ] || { echo "not root"; return; }
  command -v ip >/dev/null 2>&1 || apt_install iproute2 || { echo "iproute2 cannot be installed"; return; }
  command -v ping >/dev/null 2>&1 || apt_install iputils-ping || { echo "ping cannot be installed"; return; }
  if ! command -v vde_switch >/dev/null 2>&1 || ! command -v wirefilter >/dev/null 2>&1 ||
     ! command -v vde_plug2tap >/dev/null 2>&1; then
    apt_install vde2 || { echo "vde2 is not installed and cannot be installed"; return; }
  fi
  [ -c /dev/net/tun ] || { echo "no /dev/net/tun"; return; }
  local probe="sbprobe$$"
  ip netns add "$probe" 2>/dev/null || { echo "network namespaces cannot be made here"; return; }
  local ok=1
  ip -n "$probe" tuntap add dev "$probe" mode tap 2>/dev/null || ok=
  ip netns del "$probe" 2>/dev/null || true
  [ -n "$ok" ] || { echo "tap devices cannot be made in a namespace"; return; }
  [ -x "$build/bin/velto-node.exe" ] && [ -x "$build/bin/velto-browse.exe" ] ||
    { [ -f "$build/bin/velto-node.exe" ] && [ -f "$build/bin/velto-browse.exe" ]; } ||
    { echo "no build in $build"; return; }
}

apt_install() {
  [ "$(id -u)" = 0 ] || return 1
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q --no-install-recommends "$@" >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q --no-install-recommends "$@" >/dev/null 2>&1; }
}

# The plant of machine i of n: Proc with a listing and an item browser; M1 also the class-ads.
write_plant() {  # $1 = i, $2 = n, $3 = file
  local i=$1 n=$2 m="M$1"
  {
    echo "machine $m$([ "$i" = 1 ] && echo ' local') address=198.18.0.$((10 + i))"
    if [ "$i" = 1 ]; then
      echo "  process VeltoClassifieds"
      echo "    service CLASSADS"
    fi
    echo "  process Proc"
    echo "    service PROCESS"
    echo "    service ZEZIRIVADI_BROWSER"
    echo "    listing \"\\\\$m\\Proc\""
    echo "      record name=\"\\\\$m\\Proc\\Items\" type=5"
    echo "      generate count=8 name=\"\\\\$m\\Proc\\Tag{n}\" type=24 text=\"tag {n} of $m\""
    echo "    resolve \"\\\\$m\\Proc\\Items\" machine=$m process=Proc service=ZEZIRIVADI_BROWSER item=Items"
    echo "    items \"\\\\$m\\Proc\\Items\""
    echo "      generate count=4 name=\"\\\\$m\\Proc\\Items\\Item{n}\" type=7"
    if [ "$i" = 1 ]; then
      for j in $(seq 1 "$n"); do echo "advertise M$j"; done
    fi
  } >"$3"
}

BED_DIR=
BED_PREFIX=
BED_N=0
down() {
  set +e
  trap - INT TERM
  [ -n "$BED_DIR" ] || return 0
  local dir=$BED_DIR p=$BED_PREFIX
  # The nodes stop when their command input ends; then every Wine process of each prefix.
  for f in "$dir"/m*.holder.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
  for i in $(seq 1 "$BED_N"); do
    [ -f "$dir/m$i.pid" ] || continue
    local pid; pid=$(cat "$dir/m$i.pid")
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  done
  for name in c $(seq -f 'm%g' 1 "$BED_N"); do
    local wp="$SKBROW_WINE_ROOT/$p$name"
    [ -d "$wp" ] || continue
    WINEPREFIX=$wp "$WINESERVER" -k >/dev/null 2>&1
    WINEPREFIX=$wp "$WINESERVER" -w >/dev/null 2>&1
  done
  for f in "$dir"/*.drain.pid; do [ -f "$f" ] && { kill "$(cat "$f")" 2>/dev/null; wait "$(cat "$f")" 2>/dev/null; }; done
  # The taps' plugs, the delay line and the switches, by the pids they wrote.
  for f in "$dir"/tap-*.pid "$dir"/wf.pid "$dir"/sw*.pid; do
    [ -f "$f" ] || continue
    local pid; pid=$(cat "$f")
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  for name in c $(seq -f 'm%g' 1 "$BED_N"); do
    local ns="$p$name"
    ip netns list 2>/dev/null | grep -qw "^$ns" || continue
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
  for name in c $(seq -f 'm%g' 1 "$BED_N"); do rm -rf "${SKBROW_WINE_ROOT:?}/$p$name" "$SKBROW_WINE_ROOT/.$p$name.lock"; done
  rm -rf "$dir"
  BED_DIR=
}

# What a bed of this run left behind, one line each; nothing when it left nothing.
leftovers() {  # $1 = folder, $2 = name prefix
  local dir=$1 p=$2
  ls -d "$dir"* 2>/dev/null | sed 's/^/folder /'
  ip netns list 2>/dev/null | awk '{ print $1 }' | grep "^$p" | sed 's/^/namespace /'
  ip -o link show 2>/dev/null | awk -F': ' '{ print $2 }' | grep "^$p" | sed 's/^/link /'
  ls -d "$SKBROW_WINE_ROOT/$p"* 2>/dev/null | sed 's/^/prefix /'
  pgrep -af -- "$dir" 2>/dev/null | grep -v "^$$ " | sed 's/^/process /'
  pgrep -af -- "--prefix $p" 2>/dev/null | sed 's/^/process /'
  true
}

up() {  # $1 = machines, $2 = rtt ms, $3 = map time-out ms
  local n=$1 rtt=$2 timeout=$3
  BED_N=$n
  BED_PREFIX="sb$$-"
  BED_DIR=$(mktemp -d "/tmp/skbrow-bed.$$.XXXX")
  local dir=$BED_DIR p=$BED_PREFIX
  trap 'exit 130' INT TERM
  printf 'dir=%s\nprefix=%s\nmachines=%s\n' "$dir" "$p" "$n" >"$dir/bed.env"
  printf 'winmap=%s\n' "$(win_path "$dir/client.map")" >>"$dir/bed.env"

  # The two sides and the delay line between them.
  vde_switch -d -n 128 -s "$dir/swc" -p "$dir/swc.pid" -M "$dir/swc.mgmt" >/dev/null
  vde_switch -d -n 128 -s "$dir/swm" -p "$dir/swm.pid" -M "$dir/swm.mgmt" >/dev/null
  wirefilter --daemon --pidfile "$dir/wf.pid" -M "$dir/wf.mgmt" -v "$dir/swc:$dir/swm" \
    -d "$(awk -v r="$rtt" 'BEGIN { printf "%g", r / 2 }')" >/dev/null

  # Namespaces: the client (.2) on one side, the machines (.11 ...) on the other.
  local hosts=("c:2:swc")
  for i in $(seq 1 "$n"); do hosts+=("m$i:$((10 + i)):swm"); done
  for h in "${hosts[@]}"; do
    IFS=: read -r name last sw <<<"$h"
    local ns="$p$name"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip -n "$ns" tuntap add dev "$ns" mode tap
    ip -n "$ns" link set "$ns" address "$(mac_of "$last")"
    ip -n "$ns" addr add "198.18.0.$last/24" dev "$ns"
    ip -n "$ns" link set "$ns" up
    ip netns exec "$ns" vde_plug2tap -d -P "$dir/tap-$name.pid" -s "$dir/$sw" "$ns"
    for other in "${hosts[@]}"; do
      IFS=: read -r _ olast _ <<<"$other"
      [ "$olast" = "$last" ] && continue
      ip -n "$ns" neigh replace "198.18.0.$olast" lladdr "$(mac_of "$olast")" dev "$ns" nud permanent
    done
  done
  # The line carries once a ping gets through (the plugs attach in the background).
  local carried=
  for i in $(seq 1 "$n"); do
    carried=
    for _ in $(seq 1 20); do
      ip netns exec "${p}c" ping -n -q -c 1 -W 1 "198.18.0.$((10 + i))" >/dev/null 2>&1 && { carried=1; break; }
    done
    [ -n "$carried" ] || die "machine M$i cannot be reached over the delay line"
  done

  # A node per machine, started inside its namespace, its commands through a fifo.
  for i in $(seq 1 "$n"); do
    write_plant "$i" "$n" "$dir/m$i.plant"
    mkfifo "$dir/m$i.cmd" "$dir/m$i.out"
    # Holds the command fifo open, so that each command written to it does not end the node.
    sleep infinity >"$dir/m$i.cmd" &
    echo $! >"$dir/m$i.holder.pid"
    ip netns exec "$p""m$i" "$here/cmake/wine-run.sh" --prefix "$p""m$i" "$build/bin/velto-node.exe" \
      --plant "$(win_path "$dir/m$i.plant")" --map "$(win_path "$dir/m$i.map")" \
      <"$dir/m$i.cmd" >"$dir/m$i.out" 2>"$dir/m$i.err" &
    echo $! >"$dir/m$i.pid"
  done
  for i in $(seq 1 "$n"); do
    local ready=
    exec 5<"$dir/m$i.out"
    while IFS= read -r -t 120 line <&5; do
      echo "${line%$'\r'}" >>"$dir/m$i.start"
      [ "${line%$'\r'}" = ready ] && { ready=1; break; }
    done
    cat <&5 >"$dir/m$i.log" &
    echo $! >"$dir/m$i.drain.pid"
    exec 5<&-
    [ -n "$ready" ] || { cat "$dir/m$i.err" >&2; die "velto-node of M$i did not start"; }
  done

  # The client's map: every machine's directories, M1 as the local machine.
  {
    for i in $(seq 1 "$n"); do tr -d '\r' <"$dir/m$i.map" | grep -E '^(xt-)?machine '; done
    echo "local M1"
    echo "user-machine-name M1"
    echo "timeout-ms $timeout"
  } >"$dir/client.map"
  export SKBROW_BED=$dir
  set_protocol legacy
}

run() {
  local n=3 rtt=20 timeout=3000
  while [ $# -gt 0 ]; do
    case $1 in
      --machines) n=$2; shift 2 ;;
      --rtt) rtt=$2; shift 2 ;;
      --timeout-ms) timeout=$2; shift 2 ;;
      --) shift; break ;;
      -*) die "unknown option $1" ;;
      *) break ;;
    esac
  done
  [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -ge 1 ] && [ "$n" -le 100 ] || die "--machines takes 1 to 100"
  [[ "$rtt" =~ ^[0-9]+$ ]] || die "--rtt takes whole milliseconds"
  [ $# -ge 1 ] || die "run needs a command"
  local why; why=$(preflight)
  [ -z "$why" ] || die "this machine cannot carry the bed: $why"
  trap down EXIT
  up "$n" "$rtt" "$timeout"
  "$@"
}

# The latency matrix: a bed of N machines at RTT 0, whose delay the driver changes between blocks.
bench() {
  local n=30
  if [ "${1:-}" = --machines ]; then n=$2; shift 2; fi
  [ -f "$build/bin/latency-bench.exe" ] || die "no latency-bench.exe in $build/bin"
  run --machines "$n" --rtt 0 python3 "$here/scripts/latency-bench.py" --build "$build" "$@"
}

# --- the short run for CTest ---------------------------------------------------------------

check() {
  local why; why=$(preflight)
  if [ -n "$why" ]; then
    echo "testbed: SKIPPED: $why"
    exit $SKIP
  fi
  local status=0
  (
    trap down EXIT
    up 3 20 2000
    check_body
  ) || status=$?
  # Whatever the body said, the bed must be gone.
  local left; left=$(leftovers "/tmp/skbrow-bed.$$." "sb$$-")
  if [ -n "$left" ]; then
    echo "FAIL: the bed left behind:"; echo "$left"; status=1
  else
    echo "ok: nothing left behind"
  fi
  [ "$status" = 0 ] && echo "testbed check: passed" || echo "testbed check: FAILED"
  exit "$status"
}

expect_browse() {  # $1 label, $2 path, rest: strings the listing must hold
  local label=$1 path=$2; shift 2
  local out
  if ! out=$(client "$build/bin/velto-browse.exe" -q -a "$path" 2>&1); then
    echo "FAIL $label: $path: $out"; return 1
  fi
  for want in "$@"; do
    grep -qF -- "$want" <<<"$out" || { echo "FAIL $label: $path lacks $want"; echo "$out"; return 1; }
  done
  echo "ok $label: $path ($(grep -c '' <<<"$out") records)"
}

xt_requests() {  # the XT request count of machine $1's node
  node_cmd "$1" requests | awk '{ for (i = 1; i < NF; i++) if ($i == "xt") print $(i + 1) }'
}

check_body() {
  set +e
  local fails=0
  echo "round trip over the delay line: $(ping_rtt M1) ms (nominal 20)"
  for proto in legacy xt; do
    set_protocol "$proto"
    local xt_before; xt_before=$(xt_requests M2)
    expect_browse "$proto root" '\\' '\\M1' '\\M2' '\\M3' || fails=$((fails + 1))
    expect_browse "$proto machine" '\\M2' '\\M2\Proc' || fails=$((fails + 1))
    expect_browse "$proto process" '\\M3\Proc' '\\M3\Proc\Tag8' 'tag 8 of M3' || fails=$((fails + 1))
    expect_browse "$proto item" '\\M2\Proc\Items' '\\M2\Proc\Items\Item4' || fails=$((fails + 1))
    # The protocol the browses took: XT requests reach M2 only when XT may be used.
    local xt_after; xt_after=$(xt_requests M2)
    if [ "$proto" = xt ] && ! [ "${xt_after:-0}" -gt "${xt_before:-0}" ]; then
      echo "FAIL xt: M2 received no XT requests ($xt_before -> $xt_after)"; fails=$((fails + 1))
    elif [ "$proto" = legacy ] && [ "${xt_after:-0}" != "${xt_before:-0}" ]; then
      echo "FAIL legacy: M2 received XT requests ($xt_before -> $xt_after)"; fails=$((fails + 1))
    fi
  done

  # M3's link cut: nothing it sends or is sent arrives, as with a pulled cable. A browse of it
  # fails with the code of its road within the browser's bound (5 s of service-query polls for
  # a machine path, the 5 s process-manager time-out for a process path, plus the program's
  # start-up, which takes seconds on a loaded machine: the bound catches a hang), while
  # M1 and M2 answer. Over XT the query tries the XT directory, then the legacy one, each for the
  # map's time-out (2 s), so both roads end in the legacy query's own failure.
  link down M3
  local row proto kind path want bound
  for row in "legacy|machine|\\\\M3|0x800705B4|12" "legacy|process|\\\\M3\\Proc|0x8ABC0010|12" \
             "xt|machine|\\\\M3|0x800705B4|12" "xt|process|\\\\M3\\Proc|0x8ABC0010|12"; do
    IFS='|' read -r proto kind path want bound <<<"$row"
    set_protocol "$proto"
    local t0 t1 out rc=0
    t0=$(date +%s%N)
    out=$(client "$build/bin/velto-browse.exe" -q "$path" 2>&1) || rc=$?
    t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ "$rc" != 1 ] || ! grep -q -- "$want" <<<"$out"; then
      echo "FAIL $proto cut $kind: $path exited $rc, expected $want: $out"; fails=$((fails + 1))
    elif [ "$ms" -gt $((bound * 1000)) ]; then
      echo "FAIL $proto cut $kind: $path took $ms ms, bound $bound s"; fails=$((fails + 1))
    else
      echo "ok $proto cut $kind: $path failed with $want in $ms ms"
    fi
    expect_browse "$proto beside the cut" '\\M1\Proc' '\\M1\Proc\Tag1' || fails=$((fails + 1))
    expect_browse "$proto beside the cut" '\\M2' '\\M2\Proc' || fails=$((fails + 1))
  done
  link up M3
  expect_browse "mended" '\\M3\Proc' '\\M3\Proc\Tag1' || fails=$((fails + 1))
  [ "$fails" = 0 ]
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case $cmd in
  run) run "$@" ;;
  check) check ;;
  bench) bench "$@" ;;
  client) client "$@" ;;
  protocol) set_protocol "$@" ;;
  cut) link down "$1" ;;
  mend) link up "$1" ;;
  rtt) set_rtt "$1" ;;
  ping) ping_rtt "${1:-M1}" ;;
  node) m=$1; shift; node_cmd "$m" "$@" ;;
  *) sed -n '2,32p' "$0" | sed 's/^# \{0,1\}//'; [ -z "$cmd" ] || [ "$cmd" = help ] || exit 2 ;;
esac
