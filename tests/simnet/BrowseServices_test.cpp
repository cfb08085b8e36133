// The "PROCESS" and "ZEZIRIVADI_BROWSER" services driven through an in-memory connection.
#include "BrowseRequest.h"
#include "MemoryConnection.h"

#include "simnet/ItemBrowserService.h"
#include "simnet/PlantParser.h"
#include "simnet/ProcessService.h"
#include "simnet/ServiceMessages.h"

#include <gtest/gtest.h>

#include <memory>

using simnet::Bytes;
using simnet_test::Exchange;
using simnet_test::MemoryConnection;
using simnet_test::Request;

namespace {

// Sends raw request bytes to ProcessService and ItemBrowserService and compares the replies byte
// for byte. Fixture parses the text below into a plant, and both services answer from it. Exchange
// hands a request to a service on a MemoryConnection and returns the messages sent back. A
// connection keeps the framing agreed by its last offer, so within a test the order of the
// exchanges matters. Expected replies are written out as bytes or put together with the
// simulator's own writers.
const char* kPlant = R"(
machine M
process P
service PROCESS version=2
service ZEZIRIVADI_BROWSER version=1
listing "\\M\P" chunk=2
record type=4 name="a"
record type=5 name="b"
record type=8 name="c"
listing "\\M\P\Fails" status=-5
resolve "\\M\P\Items" machine=M2 process=Host service=ZEZIRIVADI_BROWSER item="I"
resolve "\\M\P\Items\Deeper" machine=M3 process=Other service=ZEZIRIVADI_BROWSER
items "\\M\P\Items"
record type=8 name="x"
items "Rel"
record type=8 name="y"
)";

struct Fixture {
    simnet::Plant plant = simnet::ParsePlant(kPlant);
    // Refers into plant, and both services are built from it. Members are initialised in the order
    // they are declared, so plant has to stay first and the services after process. A copied
    // Fixture would still refer to the plant of the first one.
    const simnet::PlantProcess& process = plant.machines[0].processes[0];
    // The indexes follow the order of the service lines in kPlant: 0 is PROCESS, 1 is
    // ZEZIRIVADI_BROWSER.
    simnet::ProcessService pm{L"M", process, process.services[0]};
    simnet::ItemBrowserService ib{process, process.services[1]};
    std::shared_ptr<MemoryConnection> conn = std::make_shared<MemoryConnection>(7);
};

Bytes RecordOnly(const std::wstring& name, std::uint16_t type, std::uint8_t framing)
{
    simnet::PlantRecord r;
    // Marks type and name, the two fields that the records in kPlant give.
    r.fieldMask = simnet::kFieldType | simnet::kFieldName;
    r.type = type;
    r.name = name;
    simnet::WireWriter w;
    simnet::WriteRecord(w, r, framing);
    return w.Take();
}

// Joins the head of an expected reply to its encoded records.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Both services get this same offer. The process service answers it with 2 and the item browser
// with 1, the versions kPlant gives them.
const Bytes kOffer = {0xFD, 0x02, 0x01, 0x02};

}  // namespace

TEST(ProcessService, OfferThenListingInChunksWithTheChosenFraming)
{
    Fixture f;
    EXPECT_EQ((std::vector<Bytes>{{0xFE, 0x01, 0x02}}), Exchange(f.pm, f.conn, kOffer));
    // The client's case is echoed; the plant's is not.
    const auto replies = Exchange(f.pm, f.conn, Request(12, L"\\\\m\\p"));
    const Bytes head = {17, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};  // empty echo, status 0, 2
    // Three records with chunk=2 make replies of 2 and 1 records. Only the last one echoes the
    // path. In these replies the byte before a text is its length times eight, so the 5 characters
    // here give 0x28.
    const Bytes last = {17, 0x28, '\\', '\\', 'm', '\\', 'p', 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
    ASSERT_EQ(2u, replies.size());
    EXPECT_EQ(Concat({head, RecordOnly(L"a", 4, 2), RecordOnly(L"b", 5, 2)}), replies[0]);
    EXPECT_EQ(Concat({last, RecordOnly(L"c", 8, 2)}), replies[1]);

    // A connection keeps the framing of the choice it was sent; a new offer picks up a change.
    f.pm.SetVersionChoice(1);
    // The new choice is already set, but this connection has made no new offer, so its records
    // still use framing 2.
    EXPECT_EQ(Concat({last, RecordOnly(L"c", 8, 2)}), Exchange(f.pm, f.conn, Request(12, L"\\\\m\\p")).back());
    EXPECT_EQ((std::vector<Bytes>{{0xFE, 0x01, 0x01}}), Exchange(f.pm, f.conn, kOffer));
    EXPECT_EQ(Concat({last, RecordOnly(L"c", 8, 1)}), Exchange(f.pm, f.conn, Request(12, L"\\\\m\\p")).back());
}

TEST(ProcessService, ListingFailuresEchoThePath)
{
    Fixture f;
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
    };
    // The status follows the echoed path with its low byte first: -5 from kPlant becomes FB FF FF
    // FF. A failed reply ends there, without a record count.
    const Case cases[] = {
        {"listing with a failure status", Request(12, L"\\\\M\\P\\Fails"),
         Concat({{17, 0x58},
                 Bytes{'\\', '\\', 'M', '\\', 'P', '\\', 'F', 'a', 'i', 'l', 's', 0x00},
                 {0xFB, 0xFF, 0xFF, 0xFF}})},
        {"no such path",
         Request(12, L"\\\\M\\Q"),
         {17, 0x28, '\\', '\\', 'M', '\\', 'Q', 0x00, 0x02, 0x00, 0x07, 0x80}},
        {"item request at the process manager", Request(14, L"i", nullptr), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto replies = Exchange(f.pm, f.conn, c.request);
        // An empty expected reply stands for no answer at all.
        if (c.reply.empty()) {
            EXPECT_TRUE(replies.empty()) << "a request 14 without its item path is malformed";
        } else {
            EXPECT_EQ(std::vector<Bytes>{c.reply}, replies);
        }
    }
    const std::wstring item = L"i";
    // With its item path the request is well formed, but this service does not handle type 14. It
    // answers with the path and the status 0x80004001, the standard E_NOTIMPL.
    EXPECT_EQ((std::vector<Bytes>{{17, 0x08, 'p', 0x00, 0x01, 0x40, 0x00, 0x80}}),
              Exchange(f.pm, f.conn, Request(14, L"p", &item)));
}

TEST(ProcessService, ResolutionsTakeTheLongestRuleOrPointAtThemselves)
{
    Fixture f;
    struct Case {
        const char* what;
        std::wstring path;
        Bytes reply;
    };
    // Rules match without regard to case or to the machine name, so "\\localhost\P\items" finds
    // the rule for "\\M\P\Items". A rule also covers what lies below it, but only at a backslash,
    // which is why "ItemsX" falls back to the process itself. The reply repeats the path as the
    // client wrote it.
    const Case cases[] = {
        {"no rule: the process itself", L"\\\\M\\P",
         simnet::EncodeResolution(L"\\\\M\\P", 0, L"M", L"P", L"PROCESS", false, L"")},
        {"rule with item path, machine named otherwise", L"\\\\localhost\\P\\items",
         simnet::EncodeResolution(L"\\\\localhost\\P\\items", 0, L"M2", L"Host", L"ZEZIRIVADI_BROWSER", true, L"I")},
        {"below a rule", L"\\\\M\\P\\Items\\X",
         simnet::EncodeResolution(L"\\\\M\\P\\Items\\X", 0, L"M2", L"Host", L"ZEZIRIVADI_BROWSER", true, L"I")},
        {"longest rule wins, without item path", L"\\\\M\\P\\Items\\Deeper\\Z",
         simnet::EncodeResolution(L"\\\\M\\P\\Items\\Deeper\\Z", 0, L"M3", L"Other", L"ZEZIRIVADI_BROWSER", false,
                                  L"")},
        {"a longer name is not below a rule", L"\\\\M\\P\\ItemsX",
         simnet::EncodeResolution(L"\\\\M\\P\\ItemsX", 0, L"M", L"P", L"PROCESS", false, L"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(std::vector<Bytes>{c.reply}, Exchange(f.pm, f.conn, Request(16, c.path)));
    }
}

TEST(ProcessService, MalformedInputIsLoggedAndLeavesTheServiceWorking)
{
    Fixture f;
    const Bytes inputs[] = {
        {},                                  // empty
        {12},                                // type only
        {12, 0x01},                          // constant cut
        {12, 0x01, 0x00},                    // path missing
        {12, 0x01, 0x00, 0x28, '\\', '\\'},  // path cut
        {16, 0x01, 0x00, 0x1C, 0, 0, 0},     // invalid header
        {99, 1, 2, 3},                       // unknown type: ignored, not malformed
        {21},                                // a notice sent to a service: ignored
    };
    for (const Bytes& in : inputs)
        EXPECT_TRUE(Exchange(f.pm, f.conn, in).empty());
    const auto log = f.pm.Requests().Snapshot();
    // Unknown and ignored requests are logged as well, so all 8 inputs leave an entry.
    ASSERT_EQ(8u, log.size());
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(log[i].malformed) << i;
    EXPECT_FALSE(log[6].malformed);
    EXPECT_EQ(99, log[6].type);
    // The service must still give the full listing, in two chunks, after the bad input.
    EXPECT_EQ(2u, Exchange(f.pm, f.conn, Request(12, L"\\\\M\\P")).size());
    EXPECT_EQ(L"\\\\M\\P", f.pm.Requests().Snapshot().back().path);
}

TEST(ProcessService, ChangeNoticesReachEveryConnectedClient)
{
    Fixture f;
    auto other = std::make_shared<MemoryConnection>(8);
    auto gone = std::make_shared<MemoryConnection>(9);
    f.pm.OnConnect(f.conn);
    f.pm.OnConnect(other);
    f.pm.OnConnect(gone);
    f.pm.OnDisconnect(gone);
    // The result counts the clients reached: of three connected, one has been disconnected again.
    EXPECT_EQ(2u, f.pm.SendChangeNotice(23, L"\\\\M\\P"));
    const Bytes notice = {23, 0x28, '\\', '\\', 'M', '\\', 'P', 0x00};
    EXPECT_EQ(std::vector<Bytes>{notice}, f.conn->TakeSent());
    EXPECT_EQ(std::vector<Bytes>{notice}, other->TakeSent());
    EXPECT_TRUE(gone->TakeSent().empty());
    // Closed without OnDisconnect, so the service has not been told and must notice by itself that
    // the connection is gone.
    other->Close();
    EXPECT_EQ(1u, f.pm.SendChangeNotice(21, L"x")) << "a closed connection does not count";
}

TEST(ProcessService, ReplacedListingIsAnsweredFromThenOn)
{
    Fixture f;
    simnet::Listing l;
    // The path is already listed in kPlant, so this replaces its three records and does not add a
    // second listing.
    l.path = L"\\\\M\\P";
    l.replyType = 19;
    f.pm.SetListing(l);
    // The new listing has no records, so a single reply carries the new type 19, the path, status
    // 0 and count 0.
    EXPECT_EQ((std::vector<Bytes>{{19, 0x28, '\\', '\\', 'M', '\\', 'P', 0x00, 0, 0, 0, 0, 0, 0}}),
              Exchange(f.pm, f.conn, Request(12, L"\\\\M\\P")));
}

TEST(ItemBrowserService, ListsByPathThenByItemPath)
{
    Fixture f;
    EXPECT_EQ((std::vector<Bytes>{{0xFE, 0x01, 0x01}}), Exchange(f.ib, f.conn, kOffer));
    struct Case {
        const char* what;
        std::wstring path;
        std::wstring itemPath;
        const wchar_t* record;  // null: no such path
    };
    // The path is tried first, and a match there makes the item path irrelevant, as with
    // "whatever". Only an unknown path falls back to the item path, where "rel" finds "Rel"
    // whatever the case.
    const Case cases[] = {
        {"by path", L"\\\\M\\P\\Items", L"", L"x"},
        {"by path, machine named otherwise", L"\\\\.\\P\\ITEMS", L"whatever", L"x"},
        {"by item path", L"\\\\M\\Q\\Unknown", L"rel", L"y"},
        {"neither", L"\\\\M\\Q\\Unknown", L"nothing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto replies = Exchange(f.ib, f.conn, Request(14, c.path, &c.itemPath));
        ASSERT_EQ(1u, replies.size());
        simnet::WireWriter head;
        head.U8(c.record == nullptr ? 17 : 19);  // the plant's reply type, or a plain failure
        head.WireString(c.path);
        if (c.record == nullptr) {
            // A failure ends with the status, so neither count nor records are expected after it.
            head.I32(simnet::kStatusNoSuchPath);
            EXPECT_EQ(head.Take(), replies[0]);
            continue;
        }
        head.I32(0);
        head.U16(1);
        // Framing 1 comes from the offer made at the start of this test on the same connection.
        EXPECT_EQ(Concat({head.Take(), RecordOnly(c.record, 8, 1)}), replies[0]);
        const auto logged = f.ib.Requests().Snapshot().back();
        // The log keeps both texts as the client sent them, not the spelling used in the plant.
        EXPECT_EQ(c.path, logged.path);
        EXPECT_EQ(c.itemPath, logged.itemPath);
    }
    // The reverse of the process service's case: this service does not handle type 12 and answers
    // with the same status.
    EXPECT_EQ((std::vector<Bytes>{{17, 0x08, 'p', 0x00, 0x01, 0x40, 0x00, 0x80}}),
              Exchange(f.ib, f.conn, Request(12, L"p")));
}
