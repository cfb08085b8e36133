// Browse path grammar: result codes, ranges, and the machine/process parts a browse uses.
#include "browser/BrowsePath.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

using skbrow::BrowsePathResult;
using skbrow::MachinePart;
using skbrow::ParseBrowsePath;
using skbrow::PathRange;
using skbrow::ProcessPart;

// Checks how a browse path is split into machine and process, and how the parser's codes become
// results for the caller. The parser returns a code and two ranges, which are offsets into the
// path, so the expected text is cut out of the path itself. MachinePart and ProcessPart are
// checked apart from the parser because they accept some paths for which it gives a code other
// than 0.
std::wstring Text(const wchar_t* path, PathRange r) { return std::wstring(path + r.begin, r.length()); }

// One path with the code and the two slices expected for it. The slices are compared for failing
// codes too, because the parser keeps the parts it had matched before it stopped.
struct ParseCase {
    const wchar_t* path;
    int code;
    const wchar_t* machine;
    const wchar_t* process;
};

TEST(BrowsePath, ParseTable)
{
    // Code 0 needs an item: \\host gives 4 and \\host\proc gives 2, though their slices are
    // filled. Quotes stay in the process slice and allow a space, as in 'my proc', but a backslash
    // between them gives 9, and a quote left open gives 14 with no process. Steps up with ".." are
    // accepted at the start of a path, as in ..\..\x, but not after a name, as in relative\..\x,
    // which gives 8.
    const ParseCase cases[] = {
        {L"", 2, L"", L""},
        {L"\\", 2, L"", L""},
        {L"\\\\", 3, L"", L""},
        {L"\\\\\\x", 5, L"", L""},
        {L"\\\\host", 4, L"host", L""},
        {L"\\\\host\\", 4, L"host", L""},
        {L"\\\\host\\\\", 8, L"host", L""},
        {L"\\\\host.domain", 4, L"host.domain", L""},
        {L"\\\\10.1.2.3\\p", 2, L"10.1.2.3", L"p"},
        {L"\\\\host x", 7, L"host", L""},
        {L"\\\\host/x", 7, L"host", L""},
        {L"\\\\ host", 13, L"", L""},
        {L"\\\\'host'", 13, L"", L""},
        {L"\\\\.", 4, L".", L""},
        {L"\\\\.\\proc\\a", 0, L".", L"proc"},
        {L"\\\\.x", 10, L".", L""},
        {L"\\\\host\\proc", 2, L"host", L"proc"},
        {L"\\\\host\\proc\\", 2, L"host", L"proc"},
        {L"\\\\host\\proc\\\\", 8, L"host", L"proc"},
        {L"\\\\host\\proc\\.a", 8, L"host", L"proc"},
        {L"\\\\host\\proc\\..\\a", 8, L"host", L"proc"},
        {L"\\\\host\\proc\\a.b\\c", 0, L"host", L"proc"},
        {L"\\\\host\\proc\\a.", 0, L"host", L"proc"},
        {L"\\\\host\\proc\\a..b", 8, L"host", L"proc"},
        {L"\\\\host\\proc\\a'b'", 11, L"host", L"proc"},
        {L"\\\\host\\proc\\'a", 14, L"host", L"proc"},
        {L"\\\\host\\proc\\a\\\r", 12, L"host", L"proc"},
        {L"\\\\host\\proc.x", 9, L"host", L"proc"},
        {L"\\\\host\\pr/oc\\a", 9, L"host", L"pr/oc"},
        {L"\\\\host\\'p\\q'\\a", 9, L"host", L"'p\\q'"},
        {L"\\\\host\\'my proc'\\a", 0, L"host", L"'my proc'"},
        {L"\\\\host\\'it''s'\\a", 0, L"host", L"'it''s'"},
        {L"\\\\host\\'open", 14, L"host", L""},
        {L"\\\\host\\\r", 4, L"host", L""},
        {L"item.sub", 0, L"", L""},
        {L"\\item", 0, L"", L""},
        {L"\\..\\item", 0, L"", L""},
        {L"\\.x", 11, L"", L""},
        {L"\\..\\\\x", 8, L"", L""},
        {L"\\\\host\\proc\\a b", 0, L"host", L"proc"},
        {L"relative\\..\\x", 8, L"", L""},
        {L"..\\..\\x", 0, L"", L""},
        {L"..\\\\x", 8, L"", L""},
        {L"..x", 11, L"", L""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "path '" << std::wstring(c.path).c_str() << "'");
        const auto parsed = ParseBrowsePath(c.path, std::wcslen(c.path));
        EXPECT_EQ(parsed.code, c.code);
        EXPECT_EQ(Text(c.path, parsed.machine), c.machine);
        EXPECT_EQ(Text(c.path, parsed.process), c.process);
    }
}

TEST(BrowsePath, ResultCodes)
{
    // Codes 1 and 15 have no result of their own and give the general E_FAIL, 0x80004005.
    const struct {
        int code;
        std::uint32_t hr;
    } cases[] = {
        {0, 0},           {2, 0x8ABC0027},  {3, 0x8ABC0022}, {4, 0x8ABC0025},  {5, 0x8ABC0101},  {6, 0x8ABC0100},
        {7, 0x8ABC0024},  {8, 0x8ABC0102},  {9, 0x8ABC0026}, {10, 0x8ABC0103}, {11, 0x8ABC0028}, {12, 0x8ABC0030},
        {13, 0x8ABC0023}, {14, 0x8ABC0104}, {1, 0x80004005}, {15, 0x80004005},
    };
    // Failing results are negative as signed numbers, so they are compared as unsigned.
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(BrowsePathResult(c.code)), c.hr) << "code " << c.code;
}

TEST(BrowsePath, MachineAndProcessParts)
{
    const struct {
        const wchar_t* path;
        const wchar_t* machine;
        std::uint32_t machineResult;
        const wchar_t* process;
        std::uint32_t processResult;
    } cases[] = {
        {L"\\\\", L"", 0, L"", 0x8ABC0022},  // no machine: the root
        {L"\\\\host", L"host", 0, L"", 0},   // machine level
        {L"\\\\host\\proc\\a", L"host", 0, L"proc", 0},
        {L"\\\\host\\proc", L"host", 0, L"proc", 0},
        {L"\\\\\\x", L"", 0x8ABC0101, L"", 0x8ABC0101},
        {L"\\\\host\\\\", L"", 0x8ABC0102, L"", 0x8ABC0102},
        {L"", L"", 0x8ABC0027, L"", 0x8ABC0027},
        {L"relative", L"", 0, L"", 0},  // no machine: falls to the root
        {L"\\\\host\\proc\\a\\\\", L"", 0x8ABC0102, L"", 0x8ABC0102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "path '" << std::wstring(c.path).c_str() << "'");
        const auto m = MachinePart(c.path);
        EXPECT_EQ(Text(c.path, m.range), c.machine);
        EXPECT_EQ(static_cast<std::uint32_t>(m.result), c.machineResult);
        const auto p = ProcessPart(c.path);
        EXPECT_EQ(Text(c.path, p.range), c.process);
        EXPECT_EQ(static_cast<std::uint32_t>(p.result), c.processResult);
    }
    EXPECT_EQ(MachinePart(nullptr).result, 0);
    EXPECT_TRUE(MachinePart(nullptr).range.empty());
    EXPECT_EQ(static_cast<std::uint32_t>(ProcessPart(nullptr).result), 0x8ABC0022u);
}

}  // namespace
