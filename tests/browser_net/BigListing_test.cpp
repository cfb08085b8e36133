// A listing of 65,535 records (the most one reply can count) arrives whole and in order.
#include <gtest/gtest.h>

#include "BrowseNetwork.h"

namespace browser_net {
namespace {

TEST(BigListing, AllRecordsOfAFullCountArriveInOrder)
{
    BrowseNetwork net;
    const std::wstring path = PathOf(L"\\Script");
    std::vector<simnet::PlantRecord> records;
    records.reserve(65535);
    for (std::uint32_t i = 0; i < 65535; ++i)
        records.push_back(Record(path + L"\\r" + std::to_wstring(i), 7, i));
    const simnet::Bytes list = RecordList(path, records, 2);
    // Resolved to the item browser, whose time-out is the long one.
    net.Script().SetReply(AnswerWith(2, [](const simnet::Bytes& m) {
        return std::vector<simnet::Bytes>{ResolveToScript(ParseRequest(m).path, L"ZEZIRIVADI_BROWSER")};
    }));
    net.ScriptItems().SetReply(
        AnswerWith(2, [list](const simnet::Bytes&) { return std::vector<simnet::Bytes>{list}; }));

    Browser browser;
    ASSERT_EQ(browser->Browse(path.c_str()), S_OK);
    std::uint32_t expected = 0;
    for (;;) {
        BrowseRecord rec{};
        if (browser->GetNext(BrowseFieldName | BrowseFieldNumber, &rec) != S_OK)
            break;
        EXPECT_EQ(rec.Number, expected);
        if (expected % 4096 == 0) {
            EXPECT_EQ(std::wstring(rec.Name), path + L"\\r" + std::to_wstring(expected));
        }
        SysFreeString(rec.Name);
        ++expected;
    }
    EXPECT_EQ(expected, 65535u);
}

}  // namespace
}  // namespace browser_net
