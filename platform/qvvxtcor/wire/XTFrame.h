// Framing of every XT byte stream (to a service or to an XT directory). The client opens each
// connection with the four preface bytes "VXT" 0x01; after that both sides send frames of a u32
// little-endian header, whose low 24 bits are the payload length and high 8 bits the frame type,
// followed by the payload. Types below 0x80 are the transport's own (handshake, directory);
// types from 0x80 up are messages of the connection's user, passed on with their type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Cuts a byte stream (without the preface), fed in chunks of any size, into frames. No header is
// invalid by itself, so the reader never fails; types are the caller's to check.
class XTFrameReader {
public:
    void Feed(const std::uint8_t* data, std::size_t size);
    // Takes the next complete frame; false when none is complete.
    bool Next(XTFrame& out);
    std::size_t Buffered() const { return buffer_.size() - start_; }

private:
    Bytes buffer_;
    std::size_t start_ = 0;
};

}  // namespace qvvxtcor::wire
