// The XT frame reader: frames reassembled from any split, bytes received in place with room for
// the rest of a large frame, and a large buffer given back once its frame is taken.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/qvvxtcor/wire/XTFrame.h"

namespace {

using namespace qvvxtcor::wire;

TEST(XTFrameReader, ReassemblesAnySplit)
{
    Bytes stream = EncodeXTFrame(0x80, Bytes{1, 2, 3}.data(), 3);
    const Bytes second = {
        0x00, 0x00, 0x00, 0xDD,  // u32 header: no payload, type 0xDD
    };
    stream.insert(stream.end(), second.begin(), second.end());
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        XTFrameReader reader;
        std::vector<XTFrame> frames;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            reader.Feed(stream.data() + at, std::min(chunk, stream.size() - at));
            XTFrame f;
            while (reader.Next(f))
                frames.push_back(f);
        }
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].type, 0x80);
        EXPECT_EQ(frames[0].payload, (Bytes{1, 2, 3}));
        EXPECT_EQ(frames[1].type, 0xDD);
        EXPECT_TRUE(frames[1].payload.empty());
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

// Bytes received straight into the reader: the room covers what the frame being assembled
// lacks, so a large frame grows the buffer once, to its own size; the frame is seen in place;
// once taken, Trim gives the memory back and keeps what arrived after it.
TEST(XTFrameReader, ReceivesInPlaceAndGivesLargeBuffersBack)
{
    Bytes big(3u * 1024u * 1024u);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 31);
    Bytes stream = EncodeXTFrame(0xDD, big.data(), big.size());
    const Bytes small = EncodeXTFrame(0xDD, Bytes{7, 8}.data(), 2);
    stream.insert(stream.end(), small.begin(), small.end());

    XTFrameReader reader;
    std::size_t at = 0;
    std::vector<Bytes> payloads;
    std::size_t largestRoom = 0;
    while (at < stream.size()) {
        std::size_t room = 1000;
        std::uint8_t* into = reader.Room(room);
        largestRoom = std::max(largestRoom, room);
        const std::size_t n = std::min(room, stream.size() - at);
        std::copy(stream.begin() + static_cast<std::ptrdiff_t>(at),
                  stream.begin() + static_cast<std::ptrdiff_t>(at + n), into);
        at += n;
        reader.Commit(n);
        XTFrameView view;
        while (reader.Next(view)) {
            EXPECT_EQ(view.type, 0xDD);
            payloads.emplace_back(view.payload, view.payload + view.size);
            if (payloads.size() == 1) {
                EXPECT_LE(reader.Capacity(), big.size() + kHeaderSize + 1000);
                reader.Trim();
                EXPECT_EQ(reader.Capacity(), 0u);  // nothing else was buffered
            }
        }
    }
    EXPECT_GE(largestRoom, big.size() - 1000);  // asked for the rest of the frame in one go
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0], big);
    EXPECT_EQ(payloads[1], (Bytes{7, 8}));
    EXPECT_LE(reader.Capacity(), XTFrameReader::kKeptCapacity);

    // Both frames in one feed: Trim keeps the small one's bytes in a smaller buffer.
    XTFrameReader fed;
    fed.Feed(stream.data(), stream.size());
    XTFrame f;
    ASSERT_TRUE(fed.Next(f));
    EXPECT_GT(fed.Capacity(), XTFrameReader::kKeptCapacity);
    fed.Trim();
    EXPECT_EQ(fed.Capacity(), XTFrameReader::kKeptCapacity);
    ASSERT_TRUE(fed.Next(f));
    EXPECT_EQ(f.payload, (Bytes{7, 8}));
    EXPECT_EQ(fed.Buffered(), 0u);
}

}  // namespace
