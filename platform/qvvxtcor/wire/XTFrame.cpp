/*
 * Builds and cuts the length-prefixed frames of an XT stream. Encoding puts a four-byte header
 * before the payload; XTFrameReader gathers received bytes in buffer_ and hands out a frame once
 * its header and whole payload are there.
 */
#include "platform/qvvxtcor/wire/XTFrame.h"

#include <stdexcept>

namespace qvvxtcor::wire {

void AppendXTHeader(Bytes& out, std::uint8_t type, std::size_t size)
{
    if (size > kMaxPayload)
        throw std::length_error("XT payload beyond the limit");
    // Type 0x80 with 5 payload bytes gives 0x80000005, sent low byte first as 05 00 00 80. A size
    // above 24 bits would spill into the type, hence the check before.
    const std::uint32_t header = static_cast<std::uint32_t>(size) | (static_cast<std::uint32_t>(type) << 24);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(header >> (8 * i)));
}

Bytes EncodeXTFrame(std::uint8_t type, const std::uint8_t* payload, std::size_t size)
{
    Bytes out;
    out.reserve(kHeaderSize + size);
    AppendXTHeader(out, type, size);
    if (size != 0)
        out.insert(out.end(), payload, payload + size);
    return out;
}

namespace {

std::size_t PayloadSize(const std::uint8_t* p)
{
    const std::uint32_t header = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                 (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return header & kMaxPayload;
}

}  // namespace

// With a payload of 10 bytes and 6 bytes buffered, the frame of 14 still lacks 8, so a request for
// 4 is raised to 8. A larger request is left as it is and may take in bytes of later frames.
std::uint8_t* XTFrameReader::Room(std::size_t& size)
{
    if (buffer_.Buffered() >= kHeaderSize) {
        const std::size_t frame = kHeaderSize + PayloadSize(buffer_.Front());
        if (frame > buffer_.Buffered() && frame - buffer_.Buffered() > size)
            size = frame - buffer_.Buffered();
    }
    return buffer_.Room(size);
}

void XTFrameReader::Feed(const std::uint8_t* data, std::size_t size) { buffer_.Append(data, size); }

bool XTFrameReader::NextType(std::uint8_t& type) const
{
    if (buffer_.Buffered() < kHeaderSize)
        return false;
    // The header is little-endian, so its high 8 bits, the type, are the fourth byte.
    type = buffer_.Front()[3];
    return true;
}

bool XTFrameReader::Next(XTFrameView& out)
{
    if (buffer_.Buffered() < kHeaderSize)
        return false;
    const std::uint8_t* p = buffer_.Front();
    const std::size_t size = PayloadSize(p);
    // Subtracting the header cannot wrap, because the check above ensured that at least four bytes
    // are buffered.
    if (buffer_.Buffered() - kHeaderSize < size)
        return false;
    out.type = p[3];
    out.payload = p + kHeaderSize;
    out.size = size;
    // The view still points at the bytes consumed here, so Consume must leave them in place.
    buffer_.Consume(kHeaderSize + size);
    return true;
}

bool XTFrameReader::Next(XTFrame& out)
{
    XTFrameView view;
    if (!Next(view))
        return false;
    out.type = view.type;
    out.payload.assign(view.payload, view.payload + view.size);
    return true;
}

void XTFrameReader::Trim() noexcept { buffer_.Trim(kKeptCapacity); }

}  // namespace qvvxtcor::wire
