#!/usr/bin/env python3
"""velto-browse --record and --watch against velto-node, all under Wine in one prefix.

  watch_record_e2e.py BIN_DIR WORK_DIR record|watch

record: a recording of the default plant and of a generated one (a listing of 65,535 records and
a process served over XT only) is served by a second node; `velto-browse -r -j` of both networks
prints the same. velto-browse runs with qvvxtcor.dll installed, so it reaches both protocols.
watch: the printed differences follow the node's add, change and remove commands; a stop and
start of the machine, and a node killed and started again on the same map with a changed plant,
show as lost and back with what changed meanwhile; Ctrl-C ends the watch with exit status 0.
"""
import json
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time

bin_dir, work, mode = sys.argv[1], sys.argv[2], sys.argv[3]
here = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
run = [os.path.join(here, "cmake", "wine-run.sh"), "--prefix", "watch_record_" + mode]
os.makedirs(work, exist_ok=True)
procs = []


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Lines:
    """The lines a program prints, read on a thread of their own, waited for one by one."""

    def __init__(self, stream):
        self.q = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            self.q.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.q.put(None)

    def until(self, test, what, timeout=60):
        seen = []
        while True:
            try:
                line = self.q.get(timeout=timeout)
            except queue.Empty:
                line = None
            if line is None:
                sys.exit("no %s; saw %r" % (what, seen[-20:]))
            seen.append(line)
            if test(line):
                return line


def node(map_file, plant=None):
    env = dict(os.environ, VELTO_NETWORK_MAP=wine_path(map_file))
    args = run + [os.path.join(bin_dir, "velto-node.exe"), "--map", wine_path(map_file)]
    if plant:
        args += ["--plant", wine_path(plant)]
    p = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    procs.append(p)
    out = Lines(p.stdout)
    out.until(lambda l: l == "ready", "ready from velto-node")
    return p, out, env


def command(p, out, line):
    p.stdin.write((line + "\n").encode("utf-8"))
    p.stdin.flush()
    reply = out.until(lambda l: l.startswith("ok") or l.startswith("error"), "answer to " + line)
    if not reply.startswith("ok"):
        sys.exit("%s: %s" % (line, reply))
    return reply


def browse(env, *args):
    r = subprocess.run(run + [os.path.join(bin_dir, "velto-browse.exe")] + list(args), env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")


def install_xt():
    """qvvxtcor.dll where an installation finds it: "installDir" names the build's xt folder."""
    r = subprocess.run(run + ["reg", "add", "HKLM\\Software\\Quorvane\\VeltoXT", "/v", "installDir", "/t",
                              "REG_SZ", "/d", wine_path(os.path.join(bin_dir, "xt")), "/f"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    assert r.returncode == 0, r.stdout


def round_trip(name, plant=None):
    _, _, env = node(os.path.join(work, name + "-a.map"), plant)
    recording = os.path.join(work, name + ".plant")
    rc, _, err = browse(env, "-q", "--record", wine_path(recording))
    assert rc == 0, err
    assert not os.path.exists(recording + ".part"), "the temporary file stayed"
    # A walk exits 1 when a path below the start fails (the default plant breaks one on purpose):
    # the recording must fail the same paths.
    rc, first, err = browse(env, "-r", "-j")
    assert rc in (0, 1), (rc, err)
    _, _, env2 = node(os.path.join(work, name + "-b.map"), recording)
    rc2, second, err2 = browse(env2, "-r", "-j")
    assert rc2 == rc, (rc, rc2, err[-2000:], err2[-2000:])
    if first != second:
        a, b = first.splitlines(), second.splitlines()
        diff = [(i, x, y) for i, (x, y) in enumerate(zip(a, b)) if x != y][:3]
        sys.exit("%s: the served recording differs (%d vs %d lines): %r" % (name, len(a), len(b), diff))
    print("%s: %d lines alike" % (name, len(first.splitlines())))
    return first


def record():
    install_xt()
    walk = round_trip("default")
    assert "K\u00fchlung" in walk and "\u914d\u6599" in walk, "Unicode names went through"
    generated = os.path.join(work, "generated-source.plant")  # the recording is generated.plant
    with open(generated, "w", encoding="utf-8") as f:
        f.write('advertise HUGE-HOST flags=0x1\nmachine HUGE-HOST local\nprocess VeltoClassifieds\nservice CLASSADS\n'
                'process Huge\nservice PROCESS\nlisting "\\\\HUGE-HOST\\Huge" chunk=4000\n'
                'generate count=65535 type=8 name="\\\\HUGE-HOST\\Huge\\Tag {n}" number={n} '
                'text="say ""{n}""" data=0a0b\n'
                'record type=4 name="\\\\HUGE-HOST\\Huge\\Sub" extra="0=1,unit=kg"\n'
                'listing "\\\\HUGE-HOST\\Huge\\Sub" status=0x80004005\n'
                'process XtOnly\nservice PROCESS protocol=xt\nlisting "\\\\HUGE-HOST\\XtOnly"\n'
                'generate count=3 type=8 name="\\\\HUGE-HOST\\XtOnly\\Point {n}" number={n}\n')
    walk = round_trip("generated", generated)
    records = json.loads(walk)
    tags = {r["name"] for r in records if r.get("type") == 8 and "\\Huge\\" in r["name"]}
    assert len(tags) == 65535, "every generated record listed: %d" % len(tags)
    points = sorted(r["name"] for r in records if "\\XtOnly\\" in r.get("name", ""))
    assert points == ["\\\\HUGE-HOST\\XtOnly\\Point %d" % n for n in (1, 2, 3)], points
    # The browser does not see protocols: the XT-only service is recorded as one of both.
    with open(os.path.join(work, "generated.plant"), encoding="utf-8") as f:
        assert "protocol=" not in f.read()


def watch():
    # Requests to PROCESS wait without limit, so that only Ctrl-C ends a browse of a silent service.
    windows = os.path.join(os.environ["SKBROW_WINE_ROOT"], "watch_record_watch", "drive_c", "windows")
    p, out, env = node(os.path.join(work, "watch.map"))
    with open(os.path.join(windows, "velto.ini"), "w") as f:
        f.write("[VeltoSockets]\r\nProcManTimeoutSeconds=0\r\n")
    path = "\\\\CONTROL-ROOM\\Mixer"
    w = subprocess.Popen(run + [os.path.join(bin_dir, "velto-browse.exe"), "--watch", "-j", "--interval", "300", path],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    procs.append(w)
    changes = Lines(w.stdout)

    def wait_change(kind, name=None, **fields):
        def test(line):
            c = json.loads(line)
            return c["change"] == kind and (name is None or c.get("name") == name) and \
                all(c.get(k) == v for k, v in fields.items())
        return json.loads(changes.until(test, "%s %s %s" % (kind, name, fields)))

    wait_change("added", path + "\\Tanks", type=5)  # the first listing, as added records
    new = path + "\\New Tag"
    command(p, out, 'add record CONTROL-ROOM Mixer PROCESS %s name="%s" type=4 text="fresh"' % (path, new))
    wait_change("added", new, type=4, text="fresh")
    command(p, out, 'change record CONTROL-ROOM Mixer PROCESS %s "%s" number=7' % (path, new))
    c = wait_change("changed", new, number=7)
    assert "text" not in c, "only the changed fields: %r" % c
    command(p, out, "remove record CONTROL-ROOM Mixer PROCESS %s %s\\Recipes" % (path, path))
    wait_change("removed", path + "\\Recipes")
    # A notice storm: the watcher coalesces, and the next change is still seen.
    for _ in range(200):
        p.stdin.write(("notice CONTROL-ROOM Mixer PROCESS 21 %s\n" % path).encode())
    p.stdin.flush()
    command(p, out, "stop machine CONTROL-ROOM")
    lost = wait_change("lost", None)
    assert lost["status"].startswith("0x8") and lost["text"] and lost["text"] != "unknown code", lost
    command(p, out, 'add record CONTROL-ROOM Mixer PROCESS %s name="%s\\Later" type=4 quiet' % (path, path))
    command(p, out, "start machine CONTROL-ROOM")
    wait_change("back", None)
    wait_change("added", path + "\\Later")

    # A real restart: the node is killed and a new one starts on the same map (its machines get new
    # ports) with the default plant less Valves and with Alarm's text changed.
    plant = subprocess.run(run + [os.path.join(bin_dir, "velto-node.exe"), "--print-plant"], stdout=subprocess.PIPE,
                           check=True, timeout=120).stdout.decode("utf-8").replace("\r\n", "\n")
    valves, alarm = 'name="%s\\Valves"' % path, 'name="%s\\Alarm" sep="\\" text="shown, not browsable"' % path
    assert plant.count(valves) == 1 and plant.count(alarm) == 1
    plant = "\n".join(l for l in plant.split("\n") if valves not in l).replace(alarm, alarm.split(" text=")[0] + ' text="moved"')
    restarted = os.path.join(work, "restarted.plant")
    with open(restarted, "w", encoding="utf-8") as f:
        f.write(plant)
    map_file = os.path.join(work, "watch.map")
    with open(map_file, encoding="utf-8") as f:
        old_map = f.read()
    p.kill()
    p.wait()
    wait_change("lost", None)
    p, out, _ = node(map_file, restarted)
    with open(map_file, encoding="utf-8") as f:
        assert f.read() != old_map, "the new node's machines listen where the old ones did"
    wait_change("back", None)
    # What changed meanwhile is printed right after back; a record added now marks its end.
    marker = path + "\\After Restart"
    command(p, out, 'add record CONTROL-ROOM Mixer PROCESS %s name="%s" type=4' % (path, marker))
    meanwhile = []
    while True:
        c = json.loads(changes.until(lambda l: True, "the changes after the restart"))
        if c["change"] == "added" and c["name"] == marker:
            break
        meanwhile.append(c)
    got = sorted((c["change"], c["name"]) for c in meanwhile)
    want = sorted([("removed", new), ("removed", path + "\\Later"), ("removed", path + "\\Valves"),
                   ("changed", path + "\\Alarm"), ("added", path + "\\Recipes")])
    assert got == want, "after the restart: %r" % meanwhile
    assert [c.get("text") for c in meanwhile if c["change"] == "changed"] == ["moved"], meanwhile

    # Ctrl-C while a browse waits on a service that never answers (velto.ini sets no time-out):
    # the watch still ends, with exit status 0.
    command(p, out, "silent CONTROL-ROOM Mixer PROCESS on")
    counted = lambda: int(re.search(r"CONTROL-ROOM/Mixer/PROCESS=(\d+)", command(p, out, "counters")).group(1))
    before = counted()
    while counted() == before:  # until the watcher's next browse has reached the silent service
        pass
    w.send_signal(signal.SIGINT)
    sent = time.monotonic()
    try:
        rc = w.wait(timeout=30)
    except subprocess.TimeoutExpired:
        sys.exit("Ctrl-C: the watch did not end")
    assert rc == 0, "Ctrl-C: exit status %d" % rc
    print("watch: Ctrl-C ended it after %.1f s" % (time.monotonic() - sent))
    print("watch: every change seen")


try:
    record() if mode == "record" else watch()
finally:
    for proc in procs:
        try:
            if proc.stdin:
                proc.stdin.close()
        except OSError:
            pass
        proc.kill() if proc.args[-1] != "" and "--watch" in proc.args else None
    for proc in procs:
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
