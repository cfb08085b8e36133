#!/usr/bin/env python3
"""The latency matrix of the network bed: for each round trip of the delay line and each protocol,
the browse kinds timed inside a fresh client process by latency-bench.exe, beside the round trips
each kind needs, the round trips counted while it ran, the floor (round trips x measured RTT), the
ratio and the goal.

Runs inside `scripts/testbed.sh run` (SKBROW_BED set); `scripts/testbed.sh bench` brings up a bed
of 30 machines and runs it. The delay is changed live between blocks (`testbed.sh rtt`).

Counted round trips come from the client namespace's TCP connects (ActiveOpens of /proc/net/snmp)
and the nodes' counters (`requests`: directory queries and service messages; `counters`: service
messages alone): round trips = connects + handshakes + requests, where each connect that did not
carry a directory query is a service connection with its Hello (one more round trip).
"""
import argparse
import os
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTBED = os.path.join(HERE, "testbed.sh")

# The round trips each kind needs, from its messages in order (docs/testbed.md lists them).
NEEDED = {
    "first process": 7,  # dir connect, DirectoryQuery, PROCESS connect, Hello, VersionOffer, 16, 12
    "first machine": 2,  # dir connect, DirectoryQuery
    "first root": 6,  # dir connect, DirectoryQuery, CLASSADS connect, Hello, VersionOffer, 0x08
    "warm machine": 1,  # DirectoryQuery on the kept directory connection
    "warm process": 1,  # 12 on the open PROCESS connection (the resolution is cached)
    "30 machines": 2,
    "30 processes": 7,
}


def goal_ms(kind, rtt):
    if kind == "first process":
        return 7 * rtt + 15
    if kind == "first machine":
        return 2 * rtt + 10
    if kind.startswith("warm"):
        return rtt + 5
    return None


def native_raw(map_path, first, count):
    """The raw row without Wine: count threads of this (Linux) process, released by one event, each
    connecting to M(first+i)'s directory and querying it once; the slowest, ms, from the release."""
    directories = {}
    with open(map_path) as f:
        for line in f:
            w = line.split()
            if len(w) == 3 and w[0] == "machine":
                host, _, port = w[2].rpartition(":")
                directories[w[1].upper()] = (host, int(port))
    targets = [directories["M%d" % (first + i)] for i in range(count)]
    gate = threading.Event()
    ends = [None] * count

    def ask(i):
        gate.wait()
        with socket.create_connection(targets[i], timeout=10) as s:
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s.sendall(struct.pack("<IB", 1, 0x10))  # DirectoryQuery
            data = b""
            while len(data) < 4 or len(data) < 4 + struct.unpack("<I", data[:4])[0]:
                chunk = s.recv(65536)
                if not chunk:
                    raise RuntimeError("M%d closed" % (first + i))
                data += chunk
            if data[4] != 0x11:
                raise RuntimeError("M%d answered kind %d" % (first + i, data[4]))
        ends[i] = time.perf_counter()

    threads = [threading.Thread(target=ask, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    t0 = time.perf_counter()
    gate.set()
    for t in threads:
        t.join()
    if None in ends:
        sys.exit("latency-bench: a native raw query failed")
    print("slowest_ms=%.2f" % (max(ends) * 1000 - t0 * 1000))


class Bed:
    def __init__(self, build):
        self.dir = os.environ.get("SKBROW_BED")
        if not self.dir or not os.path.isfile(os.path.join(self.dir, "bed.env")):
            sys.exit("latency-bench: no bed: run this inside 'testbed.sh run'")
        env = {}
        with open(os.path.join(self.dir, "bed.env")) as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition("=")
                env[key] = value
        self.prefix = env["prefix"]
        self.machines = int(env["machines"])
        self.winmap = env["winmap"]
        self.build = build
        self.exe = os.path.join(build, "bin", "latency-bench.exe")
        wine_root = os.environ["SKBROW_WINE_ROOT"]
        # The client prefix was booted by the bed (its server runs inside the client namespace),
        # so the program is started by the loader directly, as cmake/wine-run.sh would.
        self.wine_env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "TZ"):
            self.wine_env.pop(name, None)
        self.wine_env.update(
            WINEPREFIX=os.path.join(wine_root, self.prefix + "c"),
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d",
            VELTO_NETWORK_MAP=self.winmap,
        )

    def testbed(self, *args):
        # BUILD_DIR: `protocol xt` installs this build's qvvxtcor.dll.
        return subprocess.run([TESTBED, *args], check=True, capture_output=True, text=True,
                              env=dict(os.environ, BUILD_DIR=self.build)).stdout.strip()

    def run(self, *args):
        """latency-bench.exe in the client namespace; its key=value line as a dict."""
        cmd = ["ip", "netns", "exec", self.prefix + "c", "/usr/lib/wine/wine64", self.exe, *args]
        p = subprocess.run(cmd, env=self.wine_env, capture_output=True, text=True, timeout=120)
        if p.returncode != 0:
            raise RuntimeError("latency-bench %s: exit %d: %s" % (" ".join(args), p.returncode, p.stderr.strip()))
        line = p.stdout.strip().splitlines()[-1]
        return dict(pair.split("=", 1) for pair in line.split())

    def native(self, first, count):
        """native_raw in the client namespace, by this script run there with python3."""
        cmd = ["ip", "netns", "exec", self.prefix + "c", sys.executable, os.path.abspath(__file__),
               "--native-raw", os.path.join(self.dir, "client.map"), str(first), str(count)]
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
        if p.returncode != 0:
            raise RuntimeError("native raw: exit %d: %s" % (p.returncode, p.stderr.strip()))
        return float(p.stdout.strip().splitlines()[-1].split("=", 1)[1])

    def connects(self):
        out = subprocess.run(["ip", "netns", "exec", self.prefix + "c", "cat", "/proc/net/snmp"],
                             check=True, capture_output=True, text=True).stdout
        tcp = [line.split() for line in out.splitlines() if line.startswith("Tcp:")]
        return int(tcp[1][tcp[0].index("ActiveOpens")])

    def node_answers(self, machines, command):
        """Sends command to each machine's node at once; their answer lines."""
        logs = {m: os.path.join(self.dir, "m%d.log" % m) for m in machines}

        def lines(m):
            with open(logs[m], errors="replace") as f:
                return f.read().splitlines()

        before = {m: len(lines(m)) for m in machines}
        for m in machines:
            with open(os.path.join(self.dir, "m%d.cmd" % m), "w") as f:
                f.write(command + "\n")
        answers = {}
        deadline = time.monotonic() + 10
        while len(answers) < len(machines):
            for m in machines:
                if m not in answers:
                    now = lines(m)
                    if len(now) > before[m]:
                        answers[m] = now[before[m]].strip()
            if len(answers) < len(machines):
                if time.monotonic() > deadline:
                    raise RuntimeError("velto-node did not answer %r" % command)
                time.sleep(0.005)
        return answers

    def snapshot(self, machines):
        """(client connects, requests of the nodes, service messages of the nodes)."""
        requests = 0
        for answer in self.node_answers(machines, "requests").values():
            w = answer.split()
            requests += int(w[w.index("legacy") + 1]) + int(w[w.index("xt") + 1])
        messages = 0
        for answer in self.node_answers(machines, "counters").values():
            messages += sum(int(word.rsplit("=", 1)[1]) for word in answer.split()[1:])
        return (self.connects(), requests, messages)


def delta(after, before):
    return tuple(a - b for a, b in zip(after, before))


def round_trips(d):
    connects, requests, messages = d
    directory_queries = requests - messages
    handshakes = max(0.0, connects - directory_queries)
    return connects + handshakes + requests


def measure(bed, kind, runs, machines):
    """One row: (counted round trips, median ms, extra) for the kind."""
    if kind.startswith("first"):
        path = {"first process": r"\\M2\Proc", "first machine": r"\\M2", "first root": "\\\\"}[kind]
        watched = [1] if kind == "first root" else [2]
        firsts, browses, counted = [], [], []
        for _ in range(runs):
            before = bed.snapshot(watched)
            out = bed.run("first", path)
            d = delta(bed.snapshot(watched), before)
            firsts.append(float(out["first_ms"]))
            browses.append(float(out["browse_ms"]))
            counted.append(d)
        return counted, statistics.median(firsts), statistics.median(browses)
    if kind.startswith("warm"):
        path = r"\\M2\Proc" if kind == "warm process" else r"\\M2"
        before = bed.snapshot([2])
        out = bed.run("warm", path, str(runs))
        d = delta(bed.snapshot([2]), before)
        times = [float(x) for x in out["warm_ms"].split(",")]
        return [d], statistics.median(times), None
    # 30 browsers on 30 machines
    which = "process" if kind == "30 processes" else "machine"
    watched = list(range(1, machines + 1))
    if kind == "raw":
        # The host's floor under the concurrent rows: bare connects and directory queries.
        slowest, alone = [], []
        for _ in range(runs):
            alone.append(float(bed.run("raw", "2", "1")["slowest_ms"]))
            slowest.append(float(bed.run("raw", "1", str(machines))["slowest_ms"]))
        return None, statistics.median(slowest), statistics.median(alone)
    if kind == "native raw":
        # The same queries from a Linux program: the delay line's own share of the floor.
        slowest, alone = [], []
        for _ in range(runs):
            alone.append(bed.native(2, 1))
            slowest.append(bed.native(1, machines))
        return None, statistics.median(slowest), statistics.median(alone)
    slowest, counted = [], []
    for _ in range(runs):
        before = bed.snapshot(watched)
        out = bed.run("concurrent", which, "1", str(machines))
        counted.append(delta(bed.snapshot(watched), before))
        slowest.append(float(out["slowest_ms"]))
    return counted, statistics.median(slowest), None


def fmt(x, digits=1):
    return "-" if x is None else ("%.*f" % (digits, x))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--rtts", default="0,2,20,30,50,100")
    ap.add_argument("--protocols", default="legacy,xt")
    ap.add_argument("--build", default=os.environ.get("BUILD_DIR", os.path.join(HERE, "..", "build")))
    ap.add_argument("--native-raw", nargs=3, metavar=("MAP", "FIRST", "N"), help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.native_raw:
        native_raw(args.native_raw[0], int(args.native_raw[1]), int(args.native_raw[2]))
        return
    bed = Bed(os.path.abspath(args.build))
    concurrent = bed.machines
    if concurrent < 2:
        sys.exit("latency-bench: the bed needs at least 2 machines")
    started = time.monotonic()
    kinds = ["first process", "first machine", "first root", "warm machine", "warm process"]
    conc = {"30 machines": "first machine", "30 processes": "first process"}
    print("| protocol | RTT nominal / ping, ms | browse | round trips needed / counted | floor, ms "
          "| measured, ms | ratio | goal, ms | met |")
    print("|---|---|---|---:|---:|---:|---:|---:|:-:|")
    for rtt in [int(x) for x in args.rtts.split(",")]:
        bed.testbed("rtt", str(rtt))
        ping = float(bed.testbed("ping", "M2"))
        _, ms, one = measure(bed, "raw", args.runs, concurrent)
        print("| - | %d / %.2f | %d raw directory queries | 2 / - | %.1f | %.1f (one alone %.1f: x%.2f) | %s | - | - |"
              % (rtt, ping, concurrent, 2 * ping, ms, one, ms / one, fmt(ms / (2 * ping) if ping > 0 else None)),
              flush=True)
        _, ms, one = measure(bed, "native raw", args.runs, concurrent)
        print("| - | %d / %.2f | %d raw directory queries, Linux | 2 / - | %.1f | %.1f (one alone %.1f: x%.2f) | %s | - | - |"
              % (rtt, ping, concurrent, 2 * ping, ms, one, ms / one, fmt(ms / (2 * ping) if ping > 0 else None)),
              flush=True)
        for proto in args.protocols.split(","):
            bed.testbed("protocol", proto)
            alone = {}
            first_counted = {}
            rows = kinds + list(conc)
            for kind in rows:
                label = kind.replace("30 ", "%d " % concurrent)
                counted, ms, browse_ms = measure(bed, kind, args.runs, concurrent)
                if kind.startswith("first"):
                    alone[kind] = browse_ms
                    first_counted[kind] = counted[0]
                if kind.startswith("warm"):
                    # The invocation made one first listing before its forced re-browses.
                    base = first_counted["first process" if kind == "warm process" else "first machine"]
                    d = tuple((a - b) / args.runs for a, b in zip(counted[0], base))
                    counts = [round_trips(d)]
                elif kind in conc:
                    counts = [round_trips(tuple(x / concurrent for x in d)) for d in counted]
                else:
                    counts = [round_trips(d) for d in counted]
                need = NEEDED[kind]
                got = statistics.median(counts)
                floor = need * ping
                ratio = ms / floor if floor > 0 else None
                if kind in conc:
                    one = alone[conc[kind]]
                    goal = 1.3 * one
                    measured = "%.1f (one alone %.1f: x%.2f)" % (ms, one, ms / one)
                else:
                    goal = goal_ms(kind, ping)
                    measured = "%.1f" % ms
                met = "-" if goal is None else ("yes" if ms <= goal else "no")
                print("| %s | %d / %.2f | %s | %d / %s | %.1f | %s | %s | %s | %s |" % (
                    proto, rtt, ping, label, need, fmt(got), floor, measured, fmt(ratio),
                    fmt(goal), met), flush=True)
    print("matrix took %.0f s" % (time.monotonic() - started), file=sys.stderr)


if __name__ == "__main__":
    main()
