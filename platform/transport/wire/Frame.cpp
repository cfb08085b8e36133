#include "platform/transport/wire/Frame.h"

#include "platform/transport/wire/ByteWriter.h"

#include <stdexcept>

namespace transport::wire {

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
    if (buffer_.Buffered() >= 4) {
        std::uint32_t size = ReadU32(buffer_.Front());
        if (size == 0 || size - 1 > kMaxFrameBody)
            failed_ = true;
    }
    return !failed_;
}

std::uint8_t* FrameReader::Room(std::size_t& size)
{
    if (!failed_ && buffer_.Buffered() >= 4) {
        const std::size_t frame = 4 + static_cast<std::size_t>(ReadU32(buffer_.Front()));
        if (frame > buffer_.Buffered() && frame - buffer_.Buffered() > size)
            size = frame - buffer_.Buffered();
    }
    return buffer_.Room(size);
}

bool FrameReader::Commit(std::size_t size)
{
    if (failed_)
        return false;
    buffer_.Commit(size);
    return CheckHeader();
}

bool FrameReader::Feed(const std::uint8_t* data, std::size_t size)
{
    if (failed_)
        return false;
    buffer_.Append(data, size);
    return CheckHeader();
}

bool FrameReader::Next(FrameView& out)
{
    if (failed_ || buffer_.Buffered() < kFrameHeaderSize)
        return false;
    const std::uint8_t* p = buffer_.Front();
    std::uint32_t size = ReadU32(p);
    if (buffer_.Buffered() - 4 < size)
        return false;
    out.kind = p[4];
    out.body = p + kFrameHeaderSize;
    out.size = size - 1;
    buffer_.Consume(4 + static_cast<std::size_t>(size));
    CheckHeader();
    return true;
}

bool FrameReader::Next(Frame& out)
{
    FrameView view;
    if (!Next(view))
        return false;
    out.kind = view.kind;
    out.body.assign(view.body, view.body + view.size);
    return true;
}

void FrameReader::Trim() noexcept { buffer_.Trim(kKeptCapacity); }

}  // namespace transport::wire
