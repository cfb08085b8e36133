// A whole browse frees everything it allocates from the COM task allocator, BSTRs included
// (the test runs with OANOCACHE=1, so that BSTRs come from the task allocator and are not cached).
#include <gtest/gtest.h>

#include <objbase.h>

#include "BrowseNetwork.h"
#include "tests/support/TaskAllocatorSpy.h"

namespace browser_net {
namespace {

void WalkThePlant()
{
    Browser browser;
    for (const std::wstring& path : {PathOf(L""), PathOf(L"\\Mixer"), PathOf(L"\\Mixer\\Tanks"),
                                     PathOf(L"\\Mixer\\Recipes"), PathOf(L"\\Packer")}) {
        ASSERT_EQ(browser->Browse(path.c_str()), S_OK);
        ASSERT_FALSE(ReadAll(browser.Get(), true).empty());
    }
    // Records cut inside their strings and data (the list fails, what arrived is listed): what was
    // read of them is freed too.
    ASSERT_EQ(browser->Browse(PathOf(L"\\Script\\cut").c_str()), static_cast<HRESULT>(0x8ABC7014u));
    ASSERT_EQ(ReadAll(browser.Get(), true).size(), 2u);
    // A browse that leaves records in the list for the destructor to free.
    ASSERT_EQ(browser->Browse(PathOf(L"\\Mixer").c_str()), S_OK);
    BSTR path = nullptr;
    ASSERT_EQ(browser->GetBrowsePath(&path), S_OK);
    SysFreeString(path);
}

// Script answers with a whole record and one cut inside its text, after its name and extra.
void AnswerWithACutRecord(BrowseNetwork& net)
{
    net.Script().SetReply(AnswerWith(1, [](const simnet::Bytes& m) {
        const RequestPaths r = ParseRequest(m);
        if (r.type == 16)
            return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
        std::vector<simnet::PlantRecord> records(2, Record(r.path + L"\\rich", 8));
        for (simnet::PlantRecord& rec : records) {
            rec.fieldMask |= simnet::kFieldExtra | simnet::kFieldText | simnet::kFieldData;
            rec.extra = L"0=1";
            rec.text = L"some text";
            rec.data = {1, 2, 3};
        }
        simnet::Bytes list = RecordList(r.path, records, 1);
        list.resize(list.size() - 8);  // into the second record's text
        return std::vector<simnet::Bytes>{list};
    }));
}

TEST(LeakCheck, AWholeBrowseFreesEveryBlockAndString)
{
    char cache[8] = {};
    if (GetEnvironmentVariableA("OANOCACHE", cache, sizeof cache) == 0)
        GTEST_SKIP() << "OANOCACHE is not set: cached BSTRs would not be counted";
    BrowseNetwork net;
    AnswerWithACutRecord(net);
    WalkThePlant();  // the first browser of a test reads its settings and starts what lasts

    skbrow_test::TaskAllocatorSpy spy;
    ASSERT_TRUE(spy.Register());
    WalkThePlant();
    // The protocol libraries' threads free what a closed connection still held (its delivery and
    // reassembly buffers) a moment after Release returned, and nothing signals that they did: a
    // leak never reaches 0, so wait a bounded time for it.
    std::size_t live = spy.Live();
    for (int i = 0; i < 500 && live != 0; ++i) {
        Sleep(10);
        live = spy.Live();
    }
    const std::size_t made = spy.Made();
    spy.Revoke();
    EXPECT_GT(made, 100u);  // the spy saw the browse's strings, records and blocks
    EXPECT_EQ(live, 0u);
}

}  // namespace
}  // namespace browser_net
