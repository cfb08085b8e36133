#!/usr/bin/env python3
"""The include check against small trees: a tree that keeps the rule passes, and each tree with
one crossing fails, naming the file and line of that crossing and nothing else.

    check_includes_test.py path/to/check-includes.py
"""

import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

# A tree that keeps the rule: each layer includes the one below, platform/ includes the contract
# header, the transport and its own wire format, simnet/ the transport and a wire format, a program
# its own header (beside it), the browser and the shared tool code, which includes the client header.
CLEAN = {
    "qv/vks/Status.h": "#pragma once\n",
    "qv/vks/osdep/Event.h": '#include "qv/vks/Status.h"\n',
    "velto/skstatic/IniFile.h": '#include "qv/vks/osdep/Event.h"\n',
    "qv/veltoXT/compat/ServiceInfo.h": '#include "qv/vks/Status.h"\n',
    "qv/veltoXT/compat/LegacySocketLibrary.h": '#include "qv/veltoXT/compat/ServiceInfo.h"\n',
    "qv/veltoXT/compat/ClientSocket.h": '#include "velto/skstatic/IniFile.h"\n',
    "qv/veltoXT/compat/wire/WireReader.h": '#include "qv/veltoXT/compat/ClientSocket.h"\n',
    "qv/veltoXT/machineDiscovery/ParseReply.cpp": '#include <vector>\n#include "qv/veltoXT/compat/wire/WireReader.h"\n',
    "browser/BrowserConn.h": '#include "qv/veltoXT/machineDiscovery/ParseReply.cpp"\n',
    "browser/dll/Exports.cpp": '#include "browser/BrowserConn.h"\n',
    "platform/transport/TcpSocket.h": "#pragma once\n",
    "platform/transport/wire/Frame.h": '#include "platform/transport/TcpSocket.h"\n',
    "platform/sksock/Receiver.h": '#include "qv/veltoXT/compat/LegacySocketLibrary.h"\n'
                                  '#include "qv/vks/Status.h"\n#include "platform/transport/wire/Frame.h"\n',
    "platform/qvvxtcor/wire/XTFrame.h": '#include "platform/transport/wire/Frame.h"\n',
    "platform/qvvxtcor/Core.cpp": '#include "platform/transport/TcpSocket.h"\n#include "wire/XTFrame.h"\n',
    "simnet/Node.h": '#include "platform/transport/wire/Frame.h"\n#include "qv/vks/Status.h"\n'
                     '#include "platform/qvvxtcor/wire/XTFrame.h"\n',
    "browser/VeltoBrowser.h": '#include "browser/BrowserConn.h"\n',
    "tools/common/CommandLine.h": '#include "browser/VeltoBrowser.h"\n',
    "tools/common/CommandLine.cpp": '#include "tools/common/CommandLine.h"\n',
    "tools/velto-browse/Output.h": '#include "browser/BrowserConn.h"\n#include "tools/common/CommandLine.h"\n',
    "tools/velto-browse/main.cpp": '#include "Output.h"\n#include "simnet/Node.h"\n',
    "examples/cpp/BrowsePaths.h": "#pragma once\n",  # client code: not checked, includable by programs
    "tools/velto-browse/Walker.cpp": '#include "examples/cpp/BrowsePaths.h"\n',
    "tests/browser/Anything_test.cpp": '#include "tools/velto-browse/Output.h"\n',  # tests are not checked
}

# (case, file added to the clean tree, its text; the bad include is on line 2)
CROSSINGS = [
    ("discovery includes the browser", "qv/veltoXT/machineDiscovery/MachineConn.cpp", "browser/BrowserConn.h"),
    ("support library includes the connection layer", "qv/vks/Guid.cpp", "qv/veltoXT/compat/ServiceInfo.h"),
    ("configuration includes the connection layer", "velto/skstatic/IniDocument.cpp", "qv/veltoXT/compat/ClientSocket.h"),
    ("browser includes skbrow.dll", "browser/VeltoBrowser.cpp", "browser/dll/Exports.cpp"),
    ("product includes simnet", "browser/BrowseSettings.cpp", "simnet/Node.h"),
    ("product includes platform", "qv/veltoXT/compat/VeltoClientSocket.cpp", "platform/sksock/Receiver.h"),
    ("product includes a program", "browser/BrowsePath.cpp", "tools/velto-browse/Output.h"),
    ("product includes the client examples", "browser/BrowsePath.cpp", "examples/cpp/BrowsePaths.h"),
    ("platform includes a product header outside the contract", "platform/sksock/Exports.cpp", "qv/veltoXT/compat/ClientSocket.h"),
    ("platform includes simnet", "platform/sksock/Bench.cpp", "simnet/Node.h"),
    ("platform library includes another one", "platform/qvvxtcor/Socket.cpp", "platform/sksock/Receiver.h"),
    ("transport includes a library", "platform/transport/FrameExchange.cpp", "platform/sksock/Receiver.h"),
    ("transport includes a wire format", "platform/transport/wire/Frame.cpp", "platform/qvvxtcor/wire/XTFrame.h"),
    ("transport includes the support library", "platform/transport/TcpSocket.cpp", "qv/vks/Status.h"),
    ("wire format includes its library", "platform/qvvxtcor/wire/XTFrame.cpp", "platform/qvvxtcor/Core.cpp"),
    ("wire format includes the support library", "platform/qvvxtcor/wire/XTListing.cpp", "qv/vks/Status.h"),
    ("library includes another library's wire format", "platform/sksock/Exports.cpp", "platform/qvvxtcor/wire/XTFrame.h"),
    ("simnet includes the product", "simnet/Service.cpp", "browser/BrowserConn.h"),
    ("simnet includes platform internals", "simnet/Directory.cpp", "platform/sksock/Receiver.h"),
    ("a program includes another program", "tools/velto-node/main.cpp", "tools/velto-browse/Output.h"),
    ("product includes the shared tool code", "browser/BrowsePath.cpp", "tools/common/CommandLine.h"),
    ("shared tool code includes a program", "tools/common/JsonText.cpp", "tools/velto-browse/Output.h"),
    ("shared tool code includes the product beyond the client header", "tools/common/JsonText.cpp",
     "browser/BrowserConn.h"),
    ("shared tool code includes simnet", "tools/common/JsonText.cpp", "simnet/Node.h"),
    ("include of no file", "browser/BrowsePath.cpp", "browser/Missing.h"),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def run(files):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def main():
    failures = []
    code, out = run(CLEAN)
    if code != 0:
        failures.append("clean tree: exit %d\n%s" % (code, out))
    for case, path, include in CROSSINGS:
        files = dict(CLEAN)
        files[path] = '#include <cstdint>\n#include "%s"\n' % include
        code, out = run(files)
        named = [line for line in out.splitlines() if line.startswith(path + ":2:")]
        others = [line for line in out.splitlines() if ":" in line and not line.startswith(("check-includes", path + ":2:"))]
        if code != 1 or len(named) != 1 or others:
            failures.append("%s: exit %d, expected %s:2 alone\n%s" % (case, code, path, out))
    # A source in a folder the rule does not know fails as well, so a new folder gets a layer.
    code, out = run(dict(CLEAN, **{"qv/veltoXT/newlayer/Thing.cpp": "\n"}))
    if code != 1 or "qv/veltoXT/newlayer/Thing.cpp:1:" not in out:
        failures.append("unknown folder: exit %d\n%s" % (code, out))
    for f in failures:
        print("FAIL", f)
    print("%d case(s) failed" % len(failures) if failures else "all cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
