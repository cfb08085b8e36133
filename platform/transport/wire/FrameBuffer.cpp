#include "platform/transport/wire/FrameBuffer.h"

#include <cstring>
#include <new>

namespace transport::wire {

void FrameBuffer::Compact()
{
    // Drop taken bytes before growing, so the buffer holds at most one partial frame plus
    // whatever arrived with it.
    if (start_ > 0 && (start_ == end_ || start_ >= capacity_ / 2)) {
        std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
}

void FrameBuffer::Reallocate(std::size_t capacity)
{
    // Default-initialised: only what is received or copied in is ever written.
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[capacity]);
    if (Buffered() != 0)
        std::memcpy(bigger.get(), buffer_.get() + start_, Buffered());
    end_ = Buffered();
    start_ = 0;
    buffer_ = std::move(bigger);
    capacity_ = capacity;
}

std::uint8_t* FrameBuffer::Room(std::size_t size)
{
    if (capacity_ - end_ < size) {
        Compact();
        if (capacity_ - end_ < size)
            Reallocate(end_ - start_ + size);
    }
    return buffer_.get() + end_;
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
    if (capacity_ <= keep || Buffered() > keep / 2)
        return;
    if (Buffered() == 0) {
        buffer_.reset();
        capacity_ = 0;
        start_ = end_ = 0;
        return;
    }
    try {
        Reallocate(keep);
    } catch (const std::bad_alloc&) {
        // Keeps the large buffer; the next Trim tries again.
    }
}

}  // namespace transport::wire
