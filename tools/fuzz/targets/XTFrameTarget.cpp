// The XT library's byte streams: a stream cut into frames gives the same frames whether it comes
// whole or in pieces, the frames encoded again are the stream's bytes, and every transport frame
// whose body decodes (hello, accept, reject, directory query and listing) encodes back to it.
#include "tools/fuzz/FuzzTarget.h"

#include <algorithm>

#include "platform/qvvxtcor/wire/XTFrame.h"
#include "platform/qvvxtcor/wire/XTHandshake.h"
#include "platform/qvvxtcor/wire/XTListing.h"

namespace {

namespace wire = qvvxtcor::wire;
using wire::XTFrame;
using wire::XTKind;

// Joins frames end to end, the way a stream carries them, with no gap or mark between them.
void Append(fuzz::Bytes& to, const fuzz::Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The seeds are built by the encoders themselves and between them hold a hello, an accept, a
// query, a reject, a listing and a user's message, so they have a frame for each case of
// CheckBody.
std::vector<fuzz::Bytes> Seeds()
{
    wire::XTHello hello;
    hello.process = "proc";
    hello.service = "PROCESS";
    wire::XTDirectoryEntry e;
    e.process = "proc";
    e.service = "ZEZIRIVADI_BROWSER";
    e.protocols = 3;
    e.port = 4711;
    e.list1 = {1, 2};
    e.text1 = "t";
    e.data = {9, 8, 7};
    const fuzz::Bytes helloFrame = wire::EncodeXTFrame(XTKind::Hello, wire::EncodeXTHello(hello));
    const fuzz::Bytes acceptFrame = wire::EncodeXTFrame(XTKind::Accept, wire::EncodeU16Body(wire::kXTWireVersion));
    const fuzz::Bytes rejectFrame =
        wire::EncodeXTFrame(XTKind::Reject, wire::EncodeU32Body(wire::kRejectNoSuchService));
    const fuzz::Bytes queryFrame =
        wire::EncodeXTFrame(XTKind::DirectoryQuery, wire::EncodeU16Body(wire::kXTWireVersion));
    // The same entry twice: a listing may hold equal entries, and both must survive decoding and
    // encoding.
    const fuzz::Bytes listingFrame = wire::EncodeXTFrame(XTKind::DirectoryListing, wire::EncodeXTListing({e, e}));
    const fuzz::Bytes user = fuzz::Bytes(200, 0x11);
    const fuzz::Bytes userFrame = wire::EncodeXTFrame(wire::kFirstMessageType, user.data(), user.size());
    fuzz::Bytes service = helloFrame;
    Append(service, acceptFrame);
    Append(service, userFrame);
    fuzz::Bytes directory = queryFrame;
    Append(directory, listingFrame);
    return {service, directory, rejectFrame, listingFrame, userFrame};
}

// What a reader made of one stream: the frames it completed, and how many bytes it still held when
// the input ended.
struct Cut {
    std::vector<XTFrame> frames;
    std::size_t buffered = 0;
};

// piece must be above zero, or the loop would never advance. The last piece is cut to what is
// left: 10 bytes in pieces of 4 are fed as 4, 4 and 2.
Cut CutInto(const std::uint8_t* data, std::size_t size, std::size_t piece)
{
    Cut cut;
    wire::XTFrameReader reader;
    for (std::size_t at = 0; at < size; at += piece) {
        reader.Feed(data + at, std::min(piece, size - at));
        XTFrame f;
        // One piece can finish several frames or none, so the reader is emptied after each feed.
        while (reader.Next(f))
            cut.frames.push_back(f);
    }
    cut.buffered = reader.Buffered();
    return cut;
}

// A transport frame's body that decodes encodes back to the same bytes.
void CheckBody(const XTFrame& f)
{
    // The type comes from the input, so it may be a value XTKind has no name for; those end in the
    // default case.
    switch (static_cast<XTKind>(f.type)) {
    case XTKind::Hello: {
        wire::XTHello hello;
        // A body that does not decode is no failure here; the check holds only for what the
        // decoder accepts.
        if (wire::DecodeXTHello(f.payload, hello))
            fuzz::Expect(wire::EncodeXTHello(hello) == f.payload, "a hello encodes back to its bytes");
        break;
    }
    case XTKind::Accept:
    case XTKind::DirectoryQuery: {
        std::uint16_t v = 0;
        if (wire::DecodeU16Body(f.payload, v))
            fuzz::Expect(wire::EncodeU16Body(v) == f.payload, "a version body encodes back to its bytes");
        break;
    }
    case XTKind::Reject: {
        std::uint32_t code = 0;
        if (wire::DecodeU32Body(f.payload, code))
            fuzz::Expect(wire::EncodeU32Body(code) == f.payload, "a reject body encodes back to its bytes");
        break;
    }
    case XTKind::DirectoryListing: {
        std::vector<wire::XTDirectoryEntry> entries;
        if (wire::DecodeXTListing(f.payload, entries))
            fuzz::Expect(wire::EncodeXTListing(entries) == f.payload, "a listing encodes back to its bytes");
        break;
    }
    default:
        break;  // a user's message: passed on as it is
    }
}

void Run(const std::uint8_t* data, std::size_t size)
{
    // One piece as long as the input; the 1 keeps the step above zero for an empty input.
    const Cut whole = CutInto(data, size, size ? size : 1);
    // Pieces of 1 to 7 bytes, chosen by the size so that the same input is cut the same way each
    // time: 20 bytes give 20 % 7 = 6, so pieces of 7, 7 and 6.
    const Cut pieces = CutInto(data, size, 1 + size % 7);
    // Checked ahead of the loop, which uses one index for both lists.
    fuzz::Expect(whole.frames.size() == pieces.frames.size(), "pieces and the whole stream give as many frames");
    fuzz::Bytes again;
    for (std::size_t i = 0; i < whole.frames.size(); ++i) {
        const XTFrame& f = whole.frames[i];
        fuzz::Expect(f.type == pieces.frames[i].type && f.payload == pieces.frames[i].payload,
                     "pieces and the whole stream give the same frames");
        Append(again, wire::EncodeXTFrame(f.type, f.payload.data(), f.payload.size()));
        CheckBody(f);
    }
    // The size is compared first, so that std::equal does not read past the end of data.
    fuzz::Expect(again.size() <= size && std::equal(again.begin(), again.end(), data),
                 "the frames encoded again are the stream's bytes");
    // With the check above, this means the frames are the start of the stream and the buffered
    // bytes its tail: 30 bytes with 24 in frames must leave 6.
    fuzz::Expect(again.size() + whole.buffered == size, "every byte is in a frame or buffered");
    fuzz::Expect(whole.buffered == pieces.buffered, "pieces and the whole stream leave as much buffered");
}

const fuzz::FuzzRegistration registration("xt-frames", Seeds, Run);

}  // namespace
