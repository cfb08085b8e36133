#include "platform/qvvxtcor/wire/XTFrame.h"

#include <stdexcept>

namespace qvvxtcor::wire {

void AppendXTHeader(Bytes& out, std::uint8_t type, std::size_t size)
{
    if (size > kMaxPayload)
        throw std::length_error("XT payload beyond the limit");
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

void XTFrameReader::Feed(const std::uint8_t* data, std::size_t size)
{
    // Drop consumed bytes before growing: the buffer holds at most one partial frame plus what
    // arrived with it.
    if (start_ > 0 && (start_ == buffer_.size() || start_ >= buffer_.size() / 2)) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    if (size != 0)
        buffer_.insert(buffer_.end(), data, data + size);
}

bool XTFrameReader::Next(XTFrame& out)
{
    if (Buffered() < kHeaderSize)
        return false;
    const std::uint8_t* p = buffer_.data() + start_;
    const std::uint32_t header = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                 (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    const std::size_t size = header & kMaxPayload;
    if (Buffered() - kHeaderSize < size)
        return false;
    out.type = static_cast<std::uint8_t>(header >> 24);
    out.payload.assign(p + kHeaderSize, p + kHeaderSize + size);
    start_ += kHeaderSize + size;
    return true;
}

}  // namespace qvvxtcor::wire
