// A browser connection without a network: what it does with no socket and with messages that
// arrive on their own.
#include <gtest/gtest.h>

#include <objbase.h>

#include "browser/BrowserConn.h"
#include "browser/BrowserConnSink.h"
#include "browser/VeltoBrowserObject.h"
#include "qv/veltoXT/compat/BufferView.h"
#include "qv/vks/Status.h"
#include "tests/support/TaskAllocatorSpy.h"

namespace {

using skbrow::BrowserConn;
using skbrow::VeltoBrowser;

struct Fixture {
    Fixture()
        : browser(new VeltoBrowser(nullptr))
    {
        EXPECT_TRUE(browser->Initialise(nullptr));
        conn = new BrowserConn(*browser, L"PROCESS", 1000);
    }
    ~Fixture()
    {
        conn.reset();
        browser->Release();
    }
    void Receive(const std::vector<std::uint8_t>& message)
    {
        qv::vks::Status status;
        status.SetFailure(0x80004005u);  // OnReceive must clear it
        conn->OnReceive(qv::veltoXT::compat::BufferView(message.data(), static_cast<std::uint32_t>(message.size())),
                        status);
        EXPECT_FALSE(status.Failed());
    }
    VeltoBrowser* browser;
    qv::vks::RefPtr<BrowserConn> conn;
};

TEST(BrowserConn, ARequestWithoutASocketFailsAtOnce)
{
    Fixture f;
    EXPECT_EQ(static_cast<std::uint32_t>(f.conn->SendRequest(12, L"\\\\m\\p", nullptr)), 0x8ABC0010u);
}

TEST(BrowserConn, MessagesOnTheirOwnChangeOnlyWhatTheyCarry)
{
    Fixture f;
    EXPECT_EQ(f.conn->Version(), 1);
    // A record list for no request in flight is dropped; with a list in flight, one that echoes
    // the empty path is a chunk of it and appended (framing 1 until a choice arrives).
    std::vector<std::uint8_t> list = {17, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};  // echo "", status 0, one record
    std::vector<std::uint8_t> record(72, 0);
    record[0] = 68;    // fixed part after the size word
    record[4] = 0x80;  // field mask: Type
    record[24] = 4;    // Type
    list.insert(list.end(), record.begin(), record.end());
    f.Receive(list);
    BrowseRecord rec{};
    EXPECT_EQ(f.browser->GetNextAll(BrowseFieldType, &rec), E_FAIL);
    f.conn->AwaitReply(12, L"\\\\m\\p");
    f.Receive(list);
    ASSERT_EQ(f.browser->GetNextAll(BrowseFieldType, &rec), S_OK);
    EXPECT_EQ(rec.Type, 4);
    EXPECT_EQ(f.browser->GetNextAll(BrowseFieldType, &rec), E_FAIL);
    f.Receive({});        // empty: a deserialization error kept inside
    f.Receive({254, 1});  // cut choice: no version taken
    EXPECT_EQ(f.conn->Version(), 1);
    f.Receive({254, 1, 2});
    EXPECT_EQ(f.conn->Version(), 2);
}

// What a socket that is not the connection's current one delivers (one that was dropped, whose
// delivery was already under way) is refused; the same message handed to the connection counts.
TEST(BrowserConn, ADroppedSocketsDeliveriesAreRefused)
{
    Fixture f;
    std::vector<std::uint8_t> list = {17, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};  // echo "", status 0, one record
    list.resize(list.size() + 72, 0);
    list[11] = 68;  // fixed part after the size word
    qv::vks::RefPtr<skbrow::BrowserConnSink> stale(new skbrow::BrowserConnSink(*f.conn));
    f.conn->AwaitReply(12, L"\\\\m\\p");
    qv::vks::Status status;
    status.SetFailure(0x80004005u);
    f.conn->ReceiveFrom(stale.get(),
                        qv::veltoXT::compat::BufferView(list.data(), static_cast<std::uint32_t>(list.size())), status);
    EXPECT_FALSE(status.Failed());
    BrowseRecord rec{};
    EXPECT_EQ(f.browser->GetNextAll(BrowseFieldAll, &rec), E_FAIL);
    f.Receive(list);
    EXPECT_EQ(f.browser->GetNextAll(BrowseFieldAll, &rec), S_OK);
}

TEST(BrowserConn, ARecordCutByOutOfMemoryFreesWhatItRead)
{
    char cache[8] = {};
    if (GetEnvironmentVariableA("OANOCACHE", cache, sizeof cache) == 0)
        GTEST_SKIP() << "OANOCACHE is not set: cached BSTRs would not be seen freed";
    constexpr std::uint32_t kDataLength = 777;                            // the block the allocator refuses
    std::vector<std::uint8_t> list = {17, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};  // echo "", status 0, one record
    std::vector<std::uint8_t> record(72, 0);
    record[0] = 68;
    record[4] = 0x01;  // Name
    record[5] = 0x40;  // Data
    record[64] = kDataLength & 0xFF;
    record[65] = kDataLength >> 8;
    list.insert(list.end(), record.begin(), record.end());
    list.insert(list.end(), {5 << 3, 'l', 'e', 'a', 'k', 'y', 0});  // Name, read before the block
    list.insert(list.end(), kDataLength, 0xAB);

    // Static: the allocator may call it until its last block is freed.
    static skbrow_test::TaskAllocatorSpy spy;
    Fixture f;
    spy.RefuseOnThisThread(kDataLength);
    ASSERT_TRUE(spy.Register());
    f.conn->AwaitReply(12, L"\\\\m\\p");  // the list is a chunk of it
    f.Receive(list);                      // once before counting, for what the first failure report keeps
    spy.Reset();
    f.Receive(list);
    const std::size_t live = spy.Live(GetCurrentThreadId());
    spy.Revoke();
    EXPECT_EQ(live, 0u);  // the name's string went with the record
    BrowseRecord rec{};
    EXPECT_EQ(f.browser->GetNextAll(BrowseFieldAll, &rec), E_FAIL);
}

}  // namespace
