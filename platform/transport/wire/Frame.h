// Framing of every byte stream between the legacy protocol library and a node: a u32
// little-endian size (the bytes that follow it: the kind byte and the body), a kind byte, the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/transport/wire/FrameBuffer.h"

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

// A frame as it lies in a FrameReader's buffer: valid until the reader is next fed or asked
// for room.
struct FrameView {
    std::uint8_t kind = 0;
    const std::uint8_t* body = nullptr;
    std::size_t size = 0;
};

// Cuts an incoming byte stream, fed in chunks of any size, into frames. A size field of 0 or
// beyond the limit fails the reader for good; kinds are the caller's to check. Bytes can be
// copied in (Feed) or received straight into the reader (Room, then Commit); the buffer grows
// to the frame being assembled, never beyond, and Trim gives a large one back.
class FrameReader {
public:
    // Capacity that Trim keeps; a buffer grown beyond it for a large frame is given back.
    static constexpr std::size_t kKeptCapacity = 256u * 1024u;

    // False once the stream is malformed.
    bool Feed(const std::uint8_t* data, std::size_t size);
    // Room for at least `size` bytes after the buffered ones; `size` is raised to what the frame
    // being assembled still lacks. Throws std::bad_alloc.
    std::uint8_t* Room(std::size_t& size);
    // Takes `size` bytes written into the room; false once the stream is malformed.
    bool Commit(std::size_t size);
    // Takes the next complete frame; false when none is complete.
    bool Next(Frame& out);
    bool Next(FrameView& out);
    // Gives back a buffer grown beyond kKeptCapacity once little of it is in use.
    void Trim() noexcept;
    bool Failed() const { return failed_; }
    // Bytes received but not yet taken as frames.
    std::size_t Buffered() const { return buffer_.Buffered(); }
    std::size_t Capacity() const { return buffer_.Capacity(); }

private:
    bool CheckHeader();
    FrameBuffer buffer_;
    bool failed_ = false;
};

}  // namespace transport::wire
