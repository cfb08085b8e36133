#!/usr/bin/env python3
"""The result-code check against copies of the tree: the tree as it is passes; a docs table or
header that lags the list, and a source using a code the list lacks, each fail with the file named.

    result_codes_test.py ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = sys.argv[1]
SCRIPT = os.path.join("scripts", "result-codes.py")
FILES = (os.path.join("browser", "dll", "ResultCodes.txt"), os.path.join("browser", "VeltoBrowser.h"),
         os.path.join("docs", "API.md"), SCRIPT)


def copy_tree(target):
    for rel in FILES:
        os.makedirs(os.path.dirname(os.path.join(target, rel)), exist_ok=True)
        shutil.copy(os.path.join(ROOT, rel), os.path.join(target, rel))


def run_check(tree):
    p = subprocess.run([sys.executable, os.path.join(tree, SCRIPT), "check", tree],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    return p.returncode, p.stdout


def edit(path, old, new):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise SystemExit("fixture: %r not in %s" % (old, path))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new, 1))


failures = []
cases = [
    ("clean", None, 0, ""),
    ("docs text changed in the list", lambda t: edit(os.path.join(t, FILES[0]), "The socket is closed.",
                                                     "The socket was closed."), 1, "docs/API.md"),
    ("header constant edited", lambda t: edit(os.path.join(t, FILES[1]), "((HRESULT)0x8ABC700AL)",
                                              "((HRESULT)0x8ABC700BL)"), 1, "browser/VeltoBrowser.h"),
    ("unlisted code in a source", lambda t: (os.makedirs(os.path.join(t, "qv"), exist_ok=True),
                                             open(os.path.join(t, "qv", "New.h"), "w").write(
                                                 "constexpr unsigned kNew = 0x8ABC7777u;\n")),
     1, "qv/New.h:1: 0x8ABC7777"),
]
for name, change, want_rc, want_text in cases:
    with tempfile.TemporaryDirectory() as tree:
        copy_tree(tree)
        if change:
            change(tree)
        rc, out = run_check(tree)
        if rc != want_rc or want_text not in out:
            failures.append("%s: exit %d, output:\n%s" % (name, rc, out))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
