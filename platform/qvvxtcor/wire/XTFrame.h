// Framing of every XT byte stream (to a service or to an XT directory). The client opens each
// connection with the four preface bytes "VXT" 0x01; after that both sides send frames of a u32
// little-endian header, whose low 24 bits are the payload length and high 8 bits the frame type,
// followed by the payload. Types below 0x80 are the transport's own (handshake, directory);
// types from 0x80 up are messages of the connection's user, passed on with their type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/transport/wire/FrameBuffer.h"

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

// A frame in place in the reader's buffer, valid until the reader is next fed or trimmed.
struct XTFrameView {
    std::uint8_t type = 0;
    const std::uint8_t* payload = nullptr;
    std::size_t size = 0;
};

// Cuts a byte stream (without the preface), fed in chunks of any size, into frames. No header is
// invalid by itself, so the reader never fails; types are the caller's to check. Bytes can be
// copied in (Feed) or received straight into the reader (Room, then Commit); the buffer grows to
// the frame being assembled, never beyond, and Trim gives a large one back.
class XTFrameReader {
public:
    // Capacity that Trim keeps; a buffer grown beyond it for a large frame is given back.
    static constexpr std::size_t kKeptCapacity = 256u * 1024u;

    void Feed(const std::uint8_t* data, std::size_t size);
    // Room for at least `size` bytes after the buffered ones; `size` is raised to what the frame
    // being assembled still lacks. Throws std::bad_alloc.
    std::uint8_t* Room(std::size_t& size);
    // Takes `size` bytes written into the room.
    void Commit(std::size_t size) { buffer_.Commit(size); }
    // The type of the next frame once its header is in, before its payload is; false while
    // fewer than a header's bytes are buffered.
    bool NextType(std::uint8_t& type) const;
    // Takes the next complete frame; false when none is complete.
    bool Next(XTFrame& out);
    bool Next(XTFrameView& out);
    // Gives back a buffer grown beyond kKeptCapacity once little of it is in use.
    void Trim() noexcept;
    std::size_t Buffered() const { return buffer_.Buffered(); }
    std::size_t Capacity() const { return buffer_.Capacity(); }

private:
    transport::wire::FrameBuffer buffer_;
};

}  // namespace qvvxtcor::wire
