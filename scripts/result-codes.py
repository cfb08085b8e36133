#!/usr/bin/env python3
"""The result-code list (browser/dll/ResultCodes.txt) and what is made from it.

  result-codes.py mc OUT.mc          the message compiler's source for skbrow.dll's message table
  result-codes.py table OUT.inc      a C++ table of every code, for the tests
  result-codes.py sync ROOT          rewrite the constants in browser/VeltoBrowser.h and the
                                     table in docs/API.md from the list
  result-codes.py check ROOT         exit 1 when either is out of date, or when a source under
                                     ROOT uses a 0x8ABCxxxx code the list does not have
"""
import os
import re
import sys

LIST = os.path.join("browser", "dll", "ResultCodes.txt")
HEADER = os.path.join("browser", "VeltoBrowser.h")
DOCS = os.path.join("docs", "API.md")
HEADER_BEGIN = "/* Result codes (generated from browser/dll/ResultCodes.txt by scripts/result-codes.py). */"
HEADER_END = "/* End of the result codes. */"
DOCS_BEGIN = "<!-- result codes: generated from browser/dll/ResultCodes.txt by scripts/result-codes.py -->"
DOCS_END = "<!-- end of the result codes -->"
SOURCE_DIRS = ("qv", "velto", "browser", "platform", "simnet", "tools")


class Code:
    def __init__(self, value, name, kind, text, note, where):
        self.value, self.name, self.kind, self.text, self.note = value, name, kind, text, note
        self.where = where


def fail(message):
    sys.stderr.write("result-codes: %s\n" % message)
    sys.exit(1)


def read_list(root):
    path = os.path.join(root, LIST)
    codes = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            where = "%s:%d" % (LIST, number)
            parts = [p.strip() for p in line.split("|")]
            if len(parts) not in (4, 5):
                fail("%s: expected CODE | NAME | KIND | TEXT [| NOTE]" % where)
            value = int(parts[0], 16)
            if parts[2] not in ("own", "system"):
                fail("%s: kind must be own or system" % where)
            if parts[2] == "own" and (value >> 16) != 0x8ABC:
                fail("%s: an own code lies in 0x8ABCxxxx" % where)
            if "%" in parts[3] or not parts[3].endswith("."):
                fail("%s: a text ends with a period and holds no %%" % where)
            codes.append(Code(value, parts[1], parts[2], parts[3], parts[4] if len(parts) == 5 else "", where))
    values = [c.value for c in codes]
    if values != sorted(set(values)):
        fail("the codes are not in ascending order, or one is listed twice")
    return codes


def mc_text(codes):
    out = [
        "; skbrow.dll's message table, generated from %s by scripts/result-codes.py." % LIST.replace(os.sep, "/"),
        "MessageIdTypedef=DWORD",
        "SeverityNames=(Success=0x0 Failure=0x2)",
        "FacilityNames=(Velto=0xABC)",
        "LanguageNames=(English=0x409:MSG00409)",
        "",
    ]
    for c in codes:
        if c.kind != "own":
            continue
        out += [
            "MessageId=0x%04X" % (c.value & 0xFFFF),
            "Severity=Failure",
            "Facility=Velto",
            "SymbolicName=%s" % c.name,
            "Language=English",
            c.text,
            ".",
            "",
        ]
    return "\n".join(out)


def cpp_string(text):
    return 'L"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def table_text(codes):
    out = ["// Generated from %s by scripts/result-codes.py." % LIST.replace(os.sep, "/")]
    for c in codes:
        constant = c.name if c.kind == "own" else "0x%08Xu" % c.value
        out.append('{0x%08Xu, static_cast<std::uint32_t>(%s), "%s", %s, %s},' % (
            c.value, constant, c.name, "true" if c.kind == "own" else "false", cpp_string(c.text)))
    return "\n".join(out) + "\n"


def header_block(codes):
    out = [HEADER_BEGIN,
           "/* skbrow.dll's message table holds their texts: FormatMessage with FORMAT_MESSAGE_FROM_HMODULE",
           "   and skbrow.dll's module handle; docs/API.md lists them with the Windows codes passed on. */"]
    for c in codes:
        if c.kind == "own":
            out.append("#define %s ((HRESULT)0x%08XL)" % (c.name, c.value))
    out.append(HEADER_END)
    return "\n".join(out)


def docs_block(codes):
    out = [DOCS_BEGIN, "", "| HRESULT | name | meaning |", "|---|---|---|"]
    for c in codes:
        meaning = c.text if not c.note else c.text + " " + c.note
        name = "`%s`" % c.name
        out.append("| 0x%08X | %s | %s |" % (c.value, name, meaning.replace("|", "\\|")))
    out += ["", DOCS_END]
    return "\n".join(out)


def replace_block(text, begin, end, block, path):
    start = text.find(begin)
    stop = text.find(end)
    if start < 0 or stop < start:
        fail("%s has no block between %r and %r" % (path, begin, end))
    return text[:start] + block + text[stop + len(end):]


def synced(root, codes):
    """(path, current text, wanted text) of each generated file."""
    result = []
    for rel, begin, end, block in ((HEADER, HEADER_BEGIN, HEADER_END, header_block(codes)),
                                   (DOCS, DOCS_BEGIN, DOCS_END, docs_block(codes))):
        path = os.path.join(root, rel)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        result.append((path, text, replace_block(text, begin, end, block, rel)))
    return result


def unlisted_codes(root, codes):
    listed = {c.value for c in codes}
    found = []
    pattern = re.compile(r"0x8ABC[0-9A-Fa-f]{4}")
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        for m in pattern.finditer(line):
                            if int(m.group(0), 16) not in listed:
                                found.append("%s:%d: %s" % (os.path.relpath(path, root), number, m.group(0)))
    return found


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("mc", "table", "sync", "check"):
        sys.stderr.write(__doc__)
        return 2
    command, target = argv[1], argv[2]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if command in ("sync", "check"):
        root = target
    codes = read_list(root)
    if command == "mc":
        write(target, mc_text(codes) + "\n")
    elif command == "table":
        write(target, table_text(codes))
    elif command == "sync":
        for path, old, new in synced(root, codes):
            if old != new:
                write(path, new)
    else:
        status = 0
        for path, old, new in synced(root, codes):
            if old != new:
                print("%s is out of date with %s: run scripts/result-codes.py sync ." % (os.path.relpath(path, root), LIST))
                status = 1
        for where in unlisted_codes(root, codes):
            print("%s is not in %s" % (where, LIST))
            status = 1
        return status
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
