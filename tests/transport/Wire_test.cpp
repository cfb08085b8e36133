// The byte layouts of the framing and the directory listing, and the readers' handling of
// malformed input.
#include <gtest/gtest.h>

#include "platform/transport/wire/DirectoryListing.h"
#include "platform/transport/wire/Frame.h"
#include "platform/transport/wire/ServiceHello.h"

namespace {

using namespace transport::wire;

TEST(Wire, FrameLayout)
{
    const Bytes body = {0xAA, 0xBB};
    const Bytes expected = {
        0x03, 0x00, 0x00, 0x00,  // u32 size: kind + 2 body bytes
        0x03,                    // kind Data
        0xAA, 0xBB,              // body
    };
    EXPECT_EQ(EncodeFrame(FrameKind::Data, body), expected);
    EXPECT_THROW(EncodeFrame(FrameKind::Data, nullptr, kMaxFrameBody + 1), std::length_error);
}

TEST(Wire, FrameReaderFailsForGoodOnBadSize)
{
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"size 0", {0x00, 0x00, 0x00, 0x00}},
        {"size beyond the limit", {0x02, 0x00, 0x00, 0x01}},  // 16 MiB + 2
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader reader;
        EXPECT_FALSE(reader.Feed(c.bytes.data(), c.bytes.size()));
        Frame f;
        EXPECT_FALSE(reader.Next(f));
        Bytes good = EncodeFrame(FrameKind::Data, Bytes{1});
        EXPECT_FALSE(reader.Feed(good.data(), good.size()));
        EXPECT_FALSE(reader.Next(f));
    }
    // The largest body is still accepted.
    Bytes header;
    AppendFrameHeader(header, FrameKind::Data, kMaxFrameBody);
    FrameReader reader;
    EXPECT_TRUE(reader.Feed(header.data(), header.size()));
}

TEST(Wire, DirectoryListingLayout)
{
    DirectoryEntry e;
    e.process = "P";
    e.service = "S";
    e.protocols = 3;
    e.port = 0x1234;
    e.list1 = {7};
    e.text2 = "t";
    e.data = {0xEE};
    const Bytes expected = {
        0x01, 0x00, 0x00, 0x00,              // u32 entry count 1
        0x01, 0x00, 0x00, 0x00, 'P',         // process
        0x01, 0x00, 0x00, 0x00, 'S',         // service
        0x03,                                // protocols 1 and 2
        0x34, 0x12,                          // u16 port
        0x01, 0x00, 0x00, 0x00, 0x07, 0x00,  // list1: one u16
        0x00, 0x00, 0x00, 0x00,              // list2: empty
        0x00, 0x00, 0x00, 0x00,              // text1: empty
        0x01, 0x00, 0x00, 0x00, 't',         // text2
        0x01, 0x00, 0x00, 0x00, 0xEE,        // data
    };
    Bytes encoded = EncodeDirectoryListing({e});
    EXPECT_EQ(encoded, expected);

    std::vector<DirectoryEntry> decoded;
    ASSERT_TRUE(DecodeDirectoryListing(encoded, decoded));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].process, "P");
    EXPECT_EQ(decoded[0].port, 0x1234);
    EXPECT_EQ(decoded[0].list1, std::vector<std::uint16_t>{7});
    EXPECT_EQ(decoded[0].text2, "t");
    EXPECT_EQ(decoded[0].data, Bytes{0xEE});

    // Every truncation, and a trailing byte, is malformed and leaves the output alone.
    for (std::size_t n = 0; n <= expected.size(); ++n) {
        Bytes cut(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n));
        if (n == expected.size())
            cut.push_back(0);
        std::vector<DirectoryEntry> out(2);
        EXPECT_FALSE(DecodeDirectoryListing(cut, out)) << n;
        EXPECT_EQ(out.size(), 2u);
    }
}

TEST(Wire, DirectoryListingRejectsCountsBeyondTheBody)
{
    const Bytes hugeCount = {0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<DirectoryEntry> out;
    EXPECT_FALSE(DecodeDirectoryListing(hugeCount, out));
    Bytes hugeList = EncodeDirectoryListing({DirectoryEntry{}});
    // list1's count sits after process (4), service (4), protocols (1) and port (2).
    const std::size_t list1 = 4 + 4 + 4 + 1 + 2;
    hugeList[list1 + 3] = 0x7F;
    EXPECT_FALSE(DecodeDirectoryListing(hugeList, out));
}

TEST(Wire, ServiceHelloRoundTrip)
{
    ServiceHello h{"VeltoClassifieds", "CLASSADS"};
    Bytes body = EncodeServiceHello(h);
    ServiceHello back;
    ASSERT_TRUE(DecodeServiceHello(body, back));
    EXPECT_EQ(back.process, h.process);
    EXPECT_EQ(back.service, h.service);
    body.pop_back();
    EXPECT_FALSE(DecodeServiceHello(body, back));
}

}  // namespace
