#include "platform/transport/wire/FrameBuffer.h"

#include <cstring>
#include <new>

namespace transport::wire {

void FrameBuffer::Compact()
{
    // Drop taken bytes before growing, so the buffer holds at most one partial frame plus
    // whatever arrived with it.
    if (start_ > 0 && (start_ == end_ || start_ >= buffer_.size() / 2)) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
}

std::uint8_t* FrameBuffer::Room(std::size_t size)
{
    if (buffer_.size() - end_ < size) {
        Compact();
        if (buffer_.size() - end_ < size)
            buffer_.resize(end_ + size);
    }
    return buffer_.data() + end_;
}

void FrameBuffer::Append(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    std::memcpy(Room(size), data, size);
    Commit(size);
}

void FrameBuffer::Trim(std::size_t keep) noexcept
{
    if (buffer_.size() <= keep || Buffered() > keep / 2)
        return;
    if (Buffered() == 0) {
        std::vector<std::uint8_t>().swap(buffer_);
        start_ = end_ = 0;
        return;
    }
    try {
        std::vector<std::uint8_t> smaller(keep);
        std::memcpy(smaller.data(), buffer_.data() + start_, Buffered());
        end_ = Buffered();
        start_ = 0;
        buffer_.swap(smaller);
    } catch (const std::bad_alloc&) {
        // Keeps the large buffer; the next Trim tries again.
    }
}

}  // namespace transport::wire
