#!/usr/bin/env python3
"""Checks the dependency rule of docs/architecture.md on every #include "..." of the tree.

    scripts/check-includes.py [ROOT]      (default: the tree this script lives in)

The product is layered bottom up; a product file includes only its own layer and the layers
below it, and never platform/, simnet/ or tools/. The transport (platform/transport/) includes
only itself. A protocol library's wire format (platform/LIB/wire/) includes itself and the
transport. A protocol library (platform/LIB/) includes its own folder and wire format, the
transport, the support library and the protocol-library contract headers of the connection layer
(CONTRACT below), never the rest of the product, another library or simnet/. simnet/ includes
itself, the transport, the libraries' wire formats and the support library. A program under
tools/ may include anything but another program's folder (the client examples' headers too,
which nothing else includes); the code the programs share (tools/common/) includes only itself
and the client header.

An include is looked up beside the including file first, then from ROOT. Every crossing, every
include that names no file and every source outside the known folders is printed as
"file:line: ..."; the exit code is 1 when there is any.
"""

import os
import re
import sys

SCANNED = ("qv", "velto", "browser", "platform", "simnet", "tools")
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inl")

# The product's layers, bottom up: (folder prefix, layer). A longer prefix wins.
PRODUCT = [
    ("qv/vks/", 1, "support library qv/vks"),
    ("velto/skstatic/", 2, "configuration velto/skstatic"),
    ("qv/veltoXT/compat/", 3, "connection layer qv/veltoXT/compat"),
    ("qv/veltoXT/machineDiscovery/", 4, "machine discovery qv/veltoXT/machineDiscovery"),
    ("browser/", 5, "browser"),
    ("browser/dll/", 6, "skbrow.dll browser/dll"),
]

# The declarations of the two protocol libraries' interfaces and the types they use: all that
# platform/ may include from the product besides the support library.
CONTRACT = {
    "qv/veltoXT/compat/LegacySocketLibrary.h",
    "qv/veltoXT/compat/XTCoreLibrary.h",
    "qv/veltoXT/compat/BufferView.h",
    "qv/veltoXT/compat/ConnectionState.h",
    "qv/veltoXT/compat/Protocol.h",
    "qv/veltoXT/compat/ServiceAddress.h",
    "qv/veltoXT/compat/ServiceInfo.h",
}

# The transport under both protocol libraries and the simulated network: it includes only itself.
TRANSPORT = "platform/transport/"

# The code the programs share, and the one product header it may include.
TOOL_COMMON = "tools/common/"
CLIENT_HEADER = "browser/VeltoBrowser.h"

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def unit_of(path):
    """The unit a root-relative path belongs to: (kind, name, rank[, library of a wire format]), or None."""
    best = None
    for prefix, rank, name in PRODUCT:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, rank, name)
    if best:
        return ("product", best[2], best[1])
    if path.startswith(TRANSPORT):
        return ("transport", "transport platform/transport", 0)
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 3 and parts[2] == "wire":
        return ("wire", "wire format platform/%s/wire" % parts[1], 0, "platform/" + parts[1])
    if parts[0] == "platform" and len(parts) > 2:
        return ("platform", "platform/" + parts[1], 0)
    if parts[0] == "simnet":
        return ("simnet", "simnet", 0)
    if path.startswith(TOOL_COMMON):
        return ("toolcommon", "shared tool code tools/common", 0)
    if parts[0] == "tools" and len(parts) > 2:
        return ("tools", "tools/" + parts[1], 0)
    if parts[0] == "examples":
        return ("examples", "client examples examples/", 0)
    return None


def crossing(src, dst_path, dst):
    """Why src may not include dst (a reason), or None when it may."""
    kind = src[0]
    if kind == "product":
        if dst[0] != "product":
            return "the product includes no %s" % dst[1]
        if dst[2] > src[2]:
            return "%s is below %s" % (src[1], dst[1])
        return None
    if kind == "transport":
        return None if dst[0] == "transport" else "the transport includes only itself"
    if kind == "wire":
        return None if dst == src or dst[0] == "transport" else "%s includes only itself and the transport" % src[1]
    if kind == "platform":
        if dst == src or dst[0] == "transport" or dst_path in CONTRACT:
            return None
        if dst[0] == "wire" and dst[3] == src[1]:
            return None
        if dst[0] == "product" and dst[2] == 1:
            return None
        return "%s includes from the product only the support library and the contract headers" % src[1] \
            if dst[0] == "product" else "%s may not include %s" % (src[1], dst[1])
    if kind == "simnet":
        if dst[0] in ("simnet", "transport", "wire") or (dst[0] == "product" and dst[2] == 1):
            return None
        return "simnet includes only itself, the transport, the libraries' wire formats and the support library"
    if kind == "toolcommon":
        if dst == src or dst_path == CLIENT_HEADER:
            return None
        return "%s includes only itself and the client header" % src[1]
    if kind == "tools":
        return None if dst[0] != "tools" or dst == src else "a program includes no other program's files"
    return "unknown unit"


def sources(root):
    for top in SCANNED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/")


def check(root):
    problems = []
    for path in sources(root):
        src = unit_of(path)
        if src is None:
            problems.append("%s:1: the file lies outside every layer of the rule" % path)
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
                if os.path.isfile(os.path.join(root, beside)):
                    target = beside
                elif os.path.isfile(os.path.join(root, name)):
                    target = os.path.normpath(name).replace(os.sep, "/")
                else:
                    problems.append('%s:%d: #include "%s" names no file of the tree' % (path, number, name))
                    continue
                dst = unit_of(target)
                why = crossing(src, target, dst) if dst else "%s lies outside every layer" % target
                if why:
                    problems.append('%s:%d: #include "%s": %s' % (path, number, name, why))
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    if problems:
        print("check-includes: %d crossing(s) of the dependency rule (docs/architecture.md)" % len(problems))
        return 1
    print("check-includes: every include keeps the dependency rule")
    return 0


if __name__ == "__main__":
    sys.exit(main())
