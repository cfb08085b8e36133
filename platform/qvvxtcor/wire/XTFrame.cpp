#include "platform/qvvxtcor/wire/XTFrame.h"

#include <cstring>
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

namespace {

std::size_t PayloadSize(const std::uint8_t* p)
{
    const std::uint32_t header = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                 (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return header & kMaxPayload;
}

}  // namespace

void XTFrameReader::Compact()
{
    // Drop consumed bytes before growing, so the buffer holds at most one partial frame plus
    // whatever arrived with it.
    if (start_ > 0 && (start_ == end_ || start_ >= buffer_.size() / 2)) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
}

std::uint8_t* XTFrameReader::Room(std::size_t& size)
{
    if (Buffered() >= kHeaderSize) {
        const std::size_t frame = kHeaderSize + PayloadSize(buffer_.data() + start_);
        if (frame > Buffered() && frame - Buffered() > size)
            size = frame - Buffered();
    }
    if (buffer_.size() - end_ < size) {
        Compact();
        if (buffer_.size() - end_ < size)
            buffer_.resize(end_ + size);
    }
    return buffer_.data() + end_;
}

void XTFrameReader::Feed(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    std::size_t room = size;
    std::memcpy(Room(room), data, size);
    Commit(size);
}

bool XTFrameReader::NextType(std::uint8_t& type) const
{
    if (Buffered() < kHeaderSize)
        return false;
    type = buffer_[start_ + 3];
    return true;
}

bool XTFrameReader::Next(XTFrameView& out)
{
    if (Buffered() < kHeaderSize)
        return false;
    const std::uint8_t* p = buffer_.data() + start_;
    const std::size_t size = PayloadSize(p);
    if (Buffered() - kHeaderSize < size)
        return false;
    out.type = p[3];
    out.payload = p + kHeaderSize;
    out.size = size;
    start_ += kHeaderSize + size;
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

void XTFrameReader::Trim() noexcept
{
    if (buffer_.size() <= kKeptCapacity || Buffered() > kKeptCapacity / 2)
        return;
    if (Buffered() == 0) {
        Bytes().swap(buffer_);
        start_ = end_ = 0;
        return;
    }
    try {
        Bytes smaller(kKeptCapacity);
        std::memcpy(smaller.data(), buffer_.data() + start_, Buffered());
        end_ = Buffered();
        start_ = 0;
        buffer_.swap(smaller);
    } catch (const std::bad_alloc&) {
        // Keeps the large buffer; the next Trim tries again.
    }
}

}  // namespace qvvxtcor::wire
