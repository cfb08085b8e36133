// The receive buffer under a frame reader of either protocol: bytes arrive at the end (copied in,
// or received straight into Room and then committed), complete frames are taken from the front.
// It grows to what is asked, dropping taken bytes first, and Trim gives a large buffer back once
// little of it is in use. Its memory is never zero-filled: pages a read never reaches are never
// touched. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace transport::wire {

class FrameBuffer {
public:
    std::size_t Buffered() const { return end_ - start_; }
    std::size_t Capacity() const { return capacity_; }
    // The first byte not yet taken; only while something is buffered.
    const std::uint8_t* Front() const { return buffer_.get() + start_; }

    // Room for at least `size` bytes after the buffered ones. Throws std::bad_alloc.
    std::uint8_t* Room(std::size_t size);
    // Takes `size` bytes written into the room.
    void Commit(std::size_t size) { end_ += size; }
    void Append(const std::uint8_t* data, std::size_t size);
    // Takes `size` bytes from the front.
    void Consume(std::size_t size) { start_ += size; }
    // Gives back a buffer grown beyond `keep` once at most half of that is in use.
    void Trim(std::size_t keep) noexcept;

private:
    void Compact();
    // Moves the bytes not yet taken into a new buffer of `capacity` bytes.
    void Reallocate(std::size_t capacity);

    std::unique_ptr<std::uint8_t[]> buffer_;  // capacity_ bytes; [start_, end_) holds the bytes not yet taken
    std::size_t capacity_ = 0;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace transport::wire
