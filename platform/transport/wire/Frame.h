// Framing of every byte stream between the legacy protocol library and a node: a u32
// little-endian size (the bytes that follow it: the kind byte and the body), a kind byte, the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/transport/wire/BasicFrameReader.h"
#include "platform/transport/wire/LittleEndian.h"

namespace transport::wire {

using Bytes = std::vector<std::uint8_t>;

enum class FrameKind : std::uint8_t {
    Hello = 0x01,             // client to service: which process and service it wants
    Welcome = 0x02,           // service to client: the connection is established
    Data = 0x03,              // one message, either way
    DirectoryQuery = 0x10,    // client to directory
    DirectoryListing = 0x11,  // directory to client
};

constexpr std::size_t kFrameHeaderSize = 5;
// The largest body a frame may carry; a larger size marks the stream as malformed.
constexpr std::uint32_t kMaxFrameBody = 16u * 1024u * 1024u;

// The frame header for a body of bodySize bytes, appended to out. Throws std::length_error when
// the body is larger than kMaxFrameBody.
void AppendFrameHeader(Bytes& out, FrameKind kind, std::size_t bodySize);
Bytes EncodeFrame(FrameKind kind, const std::uint8_t* body, std::size_t bodySize);
inline Bytes EncodeFrame(FrameKind kind, const Bytes& body) { return EncodeFrame(kind, body.data(), body.size()); }

struct Frame {
    std::uint8_t kind = 0;
    Bytes body;
};

// A frame as it lies in a FrameReader's buffer: valid until the reader is next fed, asked for
// room or trimmed.
struct FrameView {
    std::uint8_t kind = 0;
    const std::uint8_t* body = nullptr;
    std::size_t size = 0;
};

// The legacy header rule of BasicFrameReader: a size field of 0 or beyond the limit fails the
// reader for good; kinds are the caller's to check.
struct FrameHeader {
    using View = FrameView;
    using Frame = transport::wire::Frame;

    static constexpr std::size_t kLengthSize = 4;
    static constexpr std::size_t kHeaderSize = kFrameHeaderSize;

    static std::uint32_t SizeField(const std::uint8_t* p) { return LoadU32LE(p); }
    static bool Valid(const std::uint8_t* p)
    {
        const std::uint32_t size = SizeField(p);
        return size != 0 && size - 1 <= kMaxFrameBody;
    }
    static std::size_t BodySize(const std::uint8_t* p) { return static_cast<std::size_t>(SizeField(p)) - 1; }
    static std::uint8_t Type(const std::uint8_t* p) { return p[4]; }
    static void Fill(View& out, std::uint8_t kind, const std::uint8_t* body, std::size_t size)
    {
        out.kind = kind;
        out.body = body;
        out.size = size;
    }
    static void Fill(Frame& out, std::uint8_t kind, const std::uint8_t* body, std::size_t size)
    {
        out.kind = kind;
        out.body.assign(body, body + size);
    }
};

using FrameReader = BasicFrameReader<FrameHeader>;

}  // namespace transport::wire
