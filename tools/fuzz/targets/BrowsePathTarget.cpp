// Browse paths (UTF-16LE input): every range lies inside the path, in order.
#include "tools/fuzz/FuzzTarget.h"
#include "browser/BrowsePath.h"

namespace {

std::vector<fuzz::Bytes> Seeds()
{
    std::vector<fuzz::Bytes> seeds;
    // Besides a full path, the seeds hold a quoted process name, items with no machine, and forms
    // cut short, down to a quote left open.
    for (const wchar_t* p : {L"\\\\host\\proc\\item.item", L"\\\\.\\proc\\a", L"\\\\host.domain\\'my proc'\\a.b",
                             L"item.item", L"\\item", L"\\..\\item", L"\\\\", L"\\\\\\x", L"\\\\host\\'unclosed"})
        seeds.push_back(fuzz::WideToBytes(p));
    return seeds;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    std::wstring path;
    // Two bytes make one character, low byte first: 5C 00 gives a backslash. A last odd byte is
    // dropped.
    for (std::size_t i = 0; i + 1 < size; i += 2)
        path += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    const skbrow::ParsedBrowsePath parsed = skbrow::ParseBrowsePath(path.data(), path.size());
    (void)skbrow::BrowsePathResult(parsed.code);
    // Checked whatever the result code is, so a path that fails to parse must still leave usable
    // ranges.
    for (const skbrow::PathRange* r : {&parsed.machine, &parsed.process, &parsed.item})
        fuzz::Expect(r->begin <= r->end && r->end <= path.size(), "a range lies inside the path");
    // Order is compared between neighbours only when neither is empty.
    if (parsed.code == skbrow::PathParsed) {
        if (!parsed.machine.empty() && !parsed.process.empty())
            fuzz::Expect(parsed.machine.end <= parsed.process.begin, "the machine comes before the process");
        if (!parsed.process.empty() && !parsed.item.empty())
            fuzz::Expect(parsed.process.end <= parsed.item.begin, "the process comes before the item path");
    }
}

const fuzz::FuzzRegistration registration("browsepath", Seeds, Run);

}  // namespace
