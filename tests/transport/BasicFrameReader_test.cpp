// The one frame reader under both header rules, the legacy framing and XT's: frames reassembled
// from any split, bytes received in place with room for the rest of a large frame, and a large
// buffer given back once its frame is taken. What only one rule does (the legacy size limit) is
// in that rule's own tests (Wire_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/qvvxtcor/wire/XTFrame.h"
#include "platform/transport/wire/Frame.h"

namespace {

using transport::wire::Bytes;

// What a test needs of a framing: its reader, an encoder, two frame types, and the type and
// body of a frame or view.
struct LegacyFraming {
    static constexpr const char* kName = "Legacy";
    using Reader = transport::wire::FrameReader;
    using Frame = transport::wire::Frame;
    using View = transport::wire::FrameView;
    static constexpr std::size_t kHeaderSize = transport::wire::kFrameHeaderSize;
    static constexpr std::uint8_t kFirstType = static_cast<std::uint8_t>(transport::wire::FrameKind::Data);
    static constexpr std::uint8_t kSecondType = static_cast<std::uint8_t>(transport::wire::FrameKind::Welcome);

    static Bytes Encode(std::uint8_t type, const Bytes& body)
    {
        return transport::wire::EncodeFrame(static_cast<transport::wire::FrameKind>(type), body);
    }
    static std::uint8_t Type(const Frame& f) { return f.kind; }
    static Bytes Body(const Frame& f) { return f.body; }
    static std::uint8_t Type(const View& v) { return v.kind; }
    static Bytes Body(const View& v) { return Bytes(v.body, v.body + v.size); }
};

struct XTFraming {
    static constexpr const char* kName = "XT";
    using Reader = qvvxtcor::wire::XTFrameReader;
    using Frame = qvvxtcor::wire::XTFrame;
    using View = qvvxtcor::wire::XTFrameView;
    static constexpr std::size_t kHeaderSize = qvvxtcor::wire::kHeaderSize;
    static constexpr std::uint8_t kFirstType = qvvxtcor::wire::kFirstMessageType;
    static constexpr std::uint8_t kSecondType = 0xDD;

    static Bytes Encode(std::uint8_t type, const Bytes& body)
    {
        return qvvxtcor::wire::EncodeXTFrame(type, body.data(), body.size());
    }
    static std::uint8_t Type(const Frame& f) { return f.type; }
    static Bytes Body(const Frame& f) { return f.payload; }
    static std::uint8_t Type(const View& v) { return v.type; }
    static Bytes Body(const View& v) { return Bytes(v.payload, v.payload + v.size); }
};

template <class Framing>
class BasicFrameReaderTest : public ::testing::Test {
};

struct FramingName {
    template <class Framing>
    static std::string GetName(int)
    {
        return Framing::kName;
    }
};

using Framings = ::testing::Types<LegacyFraming, XTFraming>;
TYPED_TEST_SUITE(BasicFrameReaderTest, Framings, FramingName);

TYPED_TEST(BasicFrameReaderTest, ReassemblesAnySplit)
{
    using F = TypeParam;
    Bytes stream = F::Encode(F::kFirstType, Bytes{1, 2, 3});
    const Bytes second = F::Encode(F::kSecondType, Bytes{});
    stream.insert(stream.end(), second.begin(), second.end());
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        typename F::Reader reader;
        std::vector<typename F::Frame> frames;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            ASSERT_TRUE(reader.Feed(stream.data() + at, std::min(chunk, stream.size() - at)));
            typename F::Frame f;
            while (reader.Next(f))
                frames.push_back(f);
        }
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(F::Type(frames[0]), F::kFirstType);
        EXPECT_EQ(F::Body(frames[0]), (Bytes{1, 2, 3}));
        EXPECT_EQ(F::Type(frames[1]), F::kSecondType);
        EXPECT_TRUE(F::Body(frames[1]).empty());
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

// Bytes received straight into the reader: the room covers what the frame being assembled
// lacks, so a large frame grows the buffer once, to its own size; the frame is seen in place;
// once taken, Trim gives the memory back and keeps what arrived after it.
TYPED_TEST(BasicFrameReaderTest, ReceivesInPlaceAndGivesLargeBuffersBack)
{
    using F = TypeParam;
    using Reader = typename F::Reader;
    Bytes big(3u * 1024u * 1024u);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 31);
    Bytes stream = F::Encode(F::kSecondType, big);
    const Bytes small = F::Encode(F::kSecondType, Bytes{7, 8});
    stream.insert(stream.end(), small.begin(), small.end());

    Reader reader;
    std::size_t at = 0;
    std::vector<Bytes> bodies;
    std::size_t largestRoom = 0;
    while (at < stream.size()) {
        std::size_t room = 1000;
        std::uint8_t* into = reader.Room(room);
        largestRoom = std::max(largestRoom, room);
        const std::size_t n = std::min(room, stream.size() - at);
        std::copy(stream.begin() + static_cast<std::ptrdiff_t>(at),
                  stream.begin() + static_cast<std::ptrdiff_t>(at + n), into);
        at += n;
        ASSERT_TRUE(reader.Commit(n));
        typename F::View view;
        while (reader.Next(view)) {
            EXPECT_EQ(F::Type(view), F::kSecondType);
            bodies.push_back(F::Body(view));
            if (bodies.size() == 1) {
                EXPECT_LE(reader.Capacity(), big.size() + F::kHeaderSize + 1000);
                reader.Trim();
                EXPECT_EQ(reader.Capacity(), 0u);  // nothing else was buffered
            }
        }
    }
    EXPECT_GE(largestRoom, big.size() - 1000);  // asked for the rest of the frame in one go
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], big);
    EXPECT_EQ(bodies[1], (Bytes{7, 8}));
    EXPECT_LE(reader.Capacity(), Reader::kKeptCapacity);

    // Both frames in one feed: Trim keeps the small one's bytes in a smaller buffer.
    Reader fed;
    ASSERT_TRUE(fed.Feed(stream.data(), stream.size()));
    typename F::Frame f;
    ASSERT_TRUE(fed.Next(f));
    EXPECT_GT(fed.Capacity(), Reader::kKeptCapacity);
    fed.Trim();
    EXPECT_EQ(fed.Capacity(), Reader::kKeptCapacity);
    ASSERT_TRUE(fed.Next(f));
    EXPECT_EQ(F::Body(f), (Bytes{7, 8}));
    EXPECT_EQ(fed.Buffered(), 0u);
}

}  // namespace
