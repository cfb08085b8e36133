// INI documents: what is written reads back as the same document, and writing that again gives
// the same bytes.
#include <algorithm>

#include "tools/fuzz/FuzzTarget.h"
#include "velto/skstatic/IniDocument.h"

namespace {

using velto::skstatic::IniDocument;

std::vector<fuzz::Bytes> Seeds()
{
    const std::string long100(100, 'v');
    return {fuzz::ToBytes(
                "[VeltoSockets]\r\n  Timeout = 42 \r\nflag=TRUE\r\n; comment\r\n[ veltosockets ]\r\nTimeout=7\r\n"),
            fuzz::ToBytes("\xEF\xBB\xBF[S]\nk = \"quoted\"\nk Line0001 = ab\nk Line0002 = cd\nj Line7 = x\n"),
            fuzz::ToBytes("[Registered Machines]\r\nPC1 = True\r\n\r\n[velto]\r\nlegacy = False\r\n"),
            fuzz::ToBytes("[S]\r\nk Line0002 = other\r\nk = " + long100 + "\r\nk Line7 = x\r\n"),
            fuzz::ToBytes(std::string("\xFF\xFE[\0S\0]\0", 8)),
            fuzz::ToBytes("key before section = 1\r\n[A]\0[B]\rz=2")};
}

// Sections in order, each with its keys sorted: the writer may move a key shaped like a part in
// front of the run it would otherwise extend.
std::string Describe(const IniDocument& doc)
{
    std::string out;
    for (const IniDocument::Section& s : doc.Sections()) {
        out += "[" + s.name + "]";
        std::vector<std::string> keys;
        for (const IniDocument::Entry& e : s.entries)
            keys.push_back(e.name + "\n=" + e.value + "\n");
        std::sort(keys.begin(), keys.end());
        for (const std::string& k : keys)
            out += "\n" + k;
    }
    return out;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    IniDocument doc;
    if (!doc.Parse(reinterpret_cast<const char*>(data), size))
        return;
    const std::string written = doc.Write();
    IniDocument back;
    fuzz::Expect(back.Parse(written.data(), written.size()), "the written form loads");
    fuzz::Expect(Describe(back) == Describe(doc), "the written form reads back as the same document");
    fuzz::Expect(back.Write() == written, "writing a document read back gives the same bytes");
}

const fuzz::FuzzRegistration registration("ini", Seeds, Run);

}  // namespace
