// Framing of every XT byte stream (to a service or to an XT directory). The client opens each
// connection with the four preface bytes "VXT" 0x01; after that both sides send frames of a u32
// little-endian header, whose low 24 bits are the payload length and high 8 bits the frame type,
// followed by the payload. Types below 0x80 are the transport's own (handshake, directory);
// types from 0x80 up are messages of the connection's user, passed on with their type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/transport/wire/BasicFrameReader.h"
#include "platform/transport/wire/LittleEndian.h"

namespace qvvxtcor::wire {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPreface[4] = {'V', 'X', 'T', 0x01};
constexpr std::size_t kPrefaceSize = sizeof kPreface;
constexpr std::size_t kHeaderSize = 4;
constexpr std::uint32_t kMaxPayload = 0xFFFFFFu;

enum class XTKind : std::uint8_t {
    Hello = 0x01,             // client to service: version, process, service
    Accept = 0x02,            // service to client: version; the connection is established
    Reject = 0x03,            // service to client: why not; the service then closes
    DirectoryQuery = 0x10,    // client to directory: version
    DirectoryListing = 0x11,  // directory to client: the services of the machine
};

// The first type of a user's message.
constexpr std::uint8_t kFirstMessageType = 0x80;
// Never sent. A header of this type (all bits set, as in a run of 0xFF bytes from a peer that
// is not speaking XT) is refused as soon as it arrives, not after the payload it announces.
constexpr std::uint8_t kReservedType = 0xFF;

inline bool IsPreface(const std::uint8_t* p)
{
    return p[0] == kPreface[0] && p[1] == kPreface[1] && p[2] == kPreface[2] && p[3] == kPreface[3];
}

// Appends a frame header for a payload of size bytes. Throws std::length_error beyond kMaxPayload.
void AppendXTHeader(Bytes& out, std::uint8_t type, std::size_t size);
Bytes EncodeXTFrame(std::uint8_t type, const std::uint8_t* payload, std::size_t size);
inline Bytes EncodeXTFrame(XTKind kind, const Bytes& payload)
{
    return EncodeXTFrame(static_cast<std::uint8_t>(kind), payload.data(), payload.size());
}

struct XTFrame {
    std::uint8_t type = 0;
    Bytes payload;
};

// A frame in place in the reader's buffer, valid until the reader is next fed, asked for room or
// trimmed.
struct XTFrameView {
    std::uint8_t type = 0;
    const std::uint8_t* payload = nullptr;
    std::size_t size = 0;
};

// The XT header rule of transport::wire::BasicFrameReader, over a byte stream without the
// preface. No header is invalid by itself, so the reader never fails; types are the caller's to
// check (NextType shows one as soon as its header is in).
struct XTFrameHeader {
    using View = XTFrameView;
    using Frame = XTFrame;

    static constexpr std::size_t kLengthSize = wire::kHeaderSize;
    static constexpr std::size_t kHeaderSize = wire::kHeaderSize;

    static bool Valid(const std::uint8_t*) { return true; }
    static std::size_t BodySize(const std::uint8_t* p) { return transport::wire::LoadU32LE(p) & kMaxPayload; }
    static std::uint8_t Type(const std::uint8_t* p) { return p[3]; }
    static void Fill(View& out, std::uint8_t type, const std::uint8_t* payload, std::size_t size)
    {
        out.type = type;
        out.payload = payload;
        out.size = size;
    }
    static void Fill(Frame& out, std::uint8_t type, const std::uint8_t* payload, std::size_t size)
    {
        out.type = type;
        out.payload.assign(payload, payload + size);
    }
};

using XTFrameReader = transport::wire::BasicFrameReader<XTFrameHeader>;

}  // namespace qvvxtcor::wire
