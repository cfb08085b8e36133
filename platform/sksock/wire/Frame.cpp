#include "platform/sksock/wire/Frame.h"

#include "platform/sksock/wire/ByteWriter.h"

#include <stdexcept>

namespace sksock::wire {

namespace {
std::uint32_t ReadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
}  // namespace

void AppendFrameHeader(Bytes& out, FrameKind kind, std::size_t bodySize)
{
    if (bodySize > kMaxFrameBody)
        throw std::length_error("frame body beyond the limit");
    ByteWriter w(out);
    w.U32(static_cast<std::uint32_t>(bodySize + 1));
    w.U8(static_cast<std::uint8_t>(kind));
}

Bytes EncodeFrame(FrameKind kind, const std::uint8_t* body, std::size_t bodySize)
{
    Bytes out;
    out.reserve(kFrameHeaderSize + bodySize);
    AppendFrameHeader(out, kind, bodySize);
    ByteWriter(out).Raw(body, bodySize);
    return out;
}

bool FrameReader::CheckHeader()
{
    if (Buffered() >= 4) {
        std::uint32_t size = ReadU32(buffer_.data() + start_);
        if (size == 0 || size - 1 > kMaxFrameBody)
            failed_ = true;
    }
    return !failed_;
}

bool FrameReader::Feed(const std::uint8_t* data, std::size_t size)
{
    if (failed_)
        return false;
    // Drop consumed bytes before growing, so the buffer holds at most one partial frame plus
    // whatever arrived with it.
    if (start_ > 0 && (start_ == buffer_.size() || start_ >= buffer_.size() / 2)) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    if (size != 0)
        buffer_.insert(buffer_.end(), data, data + size);
    return CheckHeader();
}

bool FrameReader::Next(Frame& out)
{
    if (failed_ || Buffered() < kFrameHeaderSize)
        return false;
    const std::uint8_t* p = buffer_.data() + start_;
    std::uint32_t size = ReadU32(p);
    if (Buffered() - 4 < size)
        return false;
    out.kind = p[4];
    out.body.assign(p + kFrameHeaderSize, p + 4 + size);
    start_ += 4 + static_cast<std::size_t>(size);
    CheckHeader();
    return true;
}

}  // namespace sksock::wire
