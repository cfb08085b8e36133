#include "platform/sksock/wire/Frame.h"

#include "platform/sksock/wire/ByteWriter.h"

#include <cstring>
#include <new>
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
    // The size field counts the kind byte too, so an empty body gives 1.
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

void FrameReader::Compact()
{
    // Drop consumed bytes before growing, so the buffer holds at most one partial frame plus
    // whatever arrived with it.
    if (start_ > 0 && (start_ == end_ || start_ >= buffer_.size() / 2)) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
}

std::uint8_t* FrameReader::Room(std::size_t& size)
{
    if (!failed_ && Buffered() >= 4) {
        const std::size_t frame = 4 + static_cast<std::size_t>(ReadU32(buffer_.data() + start_));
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

bool FrameReader::Commit(std::size_t size)
{
    if (failed_)
        return false;
    end_ += size;
    return CheckHeader();
}

bool FrameReader::Feed(const std::uint8_t* data, std::size_t size)
{
    if (failed_)
        return false;
    if (size == 0)
        return CheckHeader();
    std::size_t room = size;
    std::memcpy(Room(room), data, size);
    return Commit(size);
}

bool FrameReader::Next(FrameView& out)
{
    if (failed_ || Buffered() < kFrameHeaderSize)
        return false;
    const std::uint8_t* p = buffer_.data() + start_;
    std::uint32_t size = ReadU32(p);
    if (Buffered() - 4 < size)
        return false;
    out.kind = p[4];
    out.body = p + kFrameHeaderSize;
    out.size = size - 1;
    start_ += 4 + static_cast<std::size_t>(size);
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

void FrameReader::Trim() noexcept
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

}  // namespace sksock::wire
