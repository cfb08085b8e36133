// The legacy library's frames: a stream cut into frames gives the same frames whether it comes
// whole or in pieces, and the frames encoded again are the stream's bytes.
#include "tools/fuzz/FuzzTarget.h"
#include "platform/transport/wire/Frame.h"

namespace {

using transport::wire::Frame;
using transport::wire::FrameKind;
using transport::wire::FrameReader;

std::vector<fuzz::Bytes> Seeds()
{
    // Three frames back to back let pieces straddle frame boundaries; the 300-byte body alone
    // spans at least 43 pieces of 7 bytes or fewer.
    fuzz::Bytes stream = transport::wire::EncodeFrame(FrameKind::Hello, fuzz::ToBytes("\x04\0\0\0procECHO"));
    const fuzz::Bytes data = transport::wire::EncodeFrame(FrameKind::Data, fuzz::Bytes(300, 7));
    const fuzz::Bytes welcome = transport::wire::EncodeFrame(FrameKind::Welcome, fuzz::Bytes());
    stream.insert(stream.end(), welcome.begin(), welcome.end());
    stream.insert(stream.end(), data.begin(), data.end());
    return {stream, data, welcome};
}

struct Cut {
    std::vector<Frame> frames;
    bool failed = false;
    std::size_t buffered = 0;
};

// Feeds one reader piece by piece and drains it after each feed, keeping the frames obtained
// before a failure. piece must not be 0, or the loop would never advance. Size 10 with piece 4
// feeds 4, 4 and 2 bytes.
Cut CutInto(const std::uint8_t* data, std::size_t size, std::size_t piece)
{
    Cut cut;
    FrameReader reader;
    for (std::size_t at = 0; at < size && !cut.failed; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        cut.failed = !reader.Feed(data + at, n);
        Frame f;
        while (!cut.failed && reader.Next(f))
            cut.frames.push_back(f);
    }
    // Next returning false ends the drain without telling a failure from a lack of bytes, so the
    // reader is asked here.
    cut.failed = cut.failed || reader.Failed();
    cut.buffered = reader.Buffered();
    return cut;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    const Cut whole = CutInto(data, size, size ? size : 1);
    // The piece length, 1 to 7, comes from the size alone so that an input repeats exactly: 14
    // bytes go in ones, 300 in sevens.
    const Cut pieces = CutInto(data, size, 1 + size % 7);
    fuzz::Expect(whole.failed == pieces.failed, "pieces and the whole stream fail alike");
    // Must precede the loop, which indexes both lists by the whole stream's count.
    fuzz::Expect(whole.frames.size() == pieces.frames.size(), "pieces and the whole stream give as many frames");
    fuzz::Bytes again;
    for (std::size_t i = 0; i < whole.frames.size(); ++i) {
        fuzz::Expect(whole.frames[i].kind == pieces.frames[i].kind && whole.frames[i].body == pieces.frames[i].body,
                     "pieces and the whole stream give the same frames");
        const fuzz::Bytes f =
            transport::wire::EncodeFrame(static_cast<FrameKind>(whole.frames[i].kind), whole.frames[i].body);
        again.insert(again.end(), f.begin(), f.end());
    }
    // The size test comes first so that std::equal cannot read past data. Only a prefix is
    // compared, since an incomplete last frame stays buffered.
    fuzz::Expect(again.size() <= size && std::equal(again.begin(), again.end(), data),
                 "the frames encoded again are the stream's bytes");
    if (!whole.failed)
        fuzz::Expect(again.size() + whole.buffered == size, "every byte is in a frame or buffered");
}

const fuzz::FuzzRegistration registration("frames", Seeds, Run);

}  // namespace
