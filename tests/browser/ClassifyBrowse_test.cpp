// Which listing a browse makes: from the record the path names, else from the path's parts.
#include <gtest/gtest.h>

#include <cstdint>

#include "browser/ClassifyBrowse.h"

namespace {

using skbrow::BrowseKind;

TEST(ClassifyBrowse, RecordTypesDecideTheKind)
{
    // Types 1, 2, 4, 5 and 7 open a listing, and the other non-negative types in the table are
    // refused. Type -1 decides nothing: it gives ByPath, the value the next test passes to
    // ClassifyBrowse so that the path's parts decide.
    const struct {
        int type;
        BrowseKind kind;
    } cases[] = {
        {-1, BrowseKind::ByPath},        {0, BrowseKind::Refused},     {1, BrowseKind::Services},
        {2, BrowseKind::ProcessManager}, {3, BrowseKind::Refused},     {4, BrowseKind::ProcessManager},
        {5, BrowseKind::ItemBrowser},    {7, BrowseKind::ItemBrowser}, {8, BrowseKind::Refused},
        {9, BrowseKind::Refused},        {25, BrowseKind::Refused},    {26, BrowseKind::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(skbrow::RecordBrowseKind(c.type), c.kind);
    }
}

TEST(ClassifyBrowse, PathPartsDecideWhenNoRecordDoes)
{
    // With the C++ escapes resolved, two of the failing paths read \\\x, where the machine name is
    // empty, and \\host\\, where the process name is empty; each has its own code. In the last row
    // the quotes stay part of the process name, and the item a.b appears in neither checked part.
    const struct {
        const wchar_t* path;
        BrowseKind kind;
        std::uint32_t failure;
        const wchar_t* machine;
        const wchar_t* process;
    } cases[] = {
        {nullptr, BrowseKind::Machines, 0, L"", L""},
        {L"\\\\", BrowseKind::Machines, 0, L"", L""},
        {L"", BrowseKind::Failed, 0x8ABC0027u, L"", L""},
        {L"\\\\\\x", BrowseKind::Failed, 0x8ABC0101u, L"", L""},
        {L"\\\\host", BrowseKind::Services, 0, L"host", L""},
        {L"\\\\host\\\\", BrowseKind::Failed, 0x8ABC0102u, L"", L""},
        {L"\\\\host.domain\\'my proc'\\a.b", BrowseKind::Process, 0, L"host.domain", L"'my proc'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : L"(null)");
        const skbrow::BrowseTarget t = skbrow::ClassifyBrowse(c.path, BrowseKind::ByPath);
        EXPECT_EQ(t.kind, c.kind);
        // The code is compared for failures alone; the 0 in the other rows is not checked.
        if (c.kind == BrowseKind::Failed) {
            EXPECT_EQ(static_cast<std::uint32_t>(t.failure), c.failure);
        }
        EXPECT_EQ(t.machine, qv::vks::StringBase<>(c.machine));
        EXPECT_EQ(t.process, qv::vks::StringBase<>(c.process));
    }
    // A record's kind stands, with the parts of the path.
    const skbrow::BrowseTarget t = skbrow::ClassifyBrowse(L"\\\\m\\p\\i", BrowseKind::ItemBrowser);
    EXPECT_EQ(t.kind, BrowseKind::ItemBrowser);
    EXPECT_EQ(t.machine, qv::vks::StringBase<>(L"m"));
    EXPECT_EQ(t.process, qv::vks::StringBase<>(L"p"));
}

}  // namespace
