// A browser connection without a network: what it does with no socket and with messages that
// arrive on their own.
#include <gtest/gtest.h>

#include "browser/BrowserConn.h"
#include "browser/VeltoBrowserObject.h"
#include "qv/veltoXT/compat/BufferView.h"
#include "qv/vks/Status.h"

namespace {

using skbrow::BrowserConn;
using skbrow::VeltoBrowser;

struct Fixture {
    Fixture() : browser(new VeltoBrowser(nullptr))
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
        status.SetFailure(1);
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
    f.browser->SetStatus(0);
    f.conn->SendRequest(12, L"\\\\m\\p", nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(f.browser->LastStatus()), 0x8ABC0010u);
}

TEST(BrowserConn, MessagesOnTheirOwnChangeOnlyWhatTheyCarry)
{
    Fixture f;
    EXPECT_EQ(f.conn->Version(), 1);
    // A record list for no request in flight: its records are appended all the same
    // (framing 1 until a choice arrives).
    std::vector<std::uint8_t> list = {17, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};  // echo "", status 0, one record
    std::vector<std::uint8_t> record(72, 0);
    record[0] = 68;    // fixed part after the size word
    record[4] = 0x80;  // field mask: Type
    record[24] = 4;    // Type
    list.insert(list.end(), record.begin(), record.end());
    f.Receive(list);
    BrowseRecord rec{};
    ASSERT_EQ(f.browser->GetNextAll(BrowseFieldType, &rec), S_OK);
    EXPECT_EQ(rec.Type, 4);
    EXPECT_EQ(f.browser->GetNextAll(BrowseFieldType, &rec), E_FAIL);
    f.Receive({});            // empty: a deserialization error kept inside
    f.Receive({254, 1});      // cut choice: no version taken
    EXPECT_EQ(f.conn->Version(), 1);
    f.Receive({254, 1, 2});
    EXPECT_EQ(f.conn->Version(), 2);
}

}  // namespace
