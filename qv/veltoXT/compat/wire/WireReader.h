// Bounds-checked little-endian reader over one received message. Every read is compared against
// the bytes remaining; a read that does not fit raises DeserializationError and leaves the
// reader where it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {
namespace veltoXT {
namespace compat {

class WireReader {
public:
    WireReader(const std::uint8_t* data, std::size_t size)
        : data_(data),
          size_(size)
    {
    }

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    std::uint64_t ReadU64();
    // The next count bytes, consumed.
    const std::uint8_t* ReadBytes(std::size_t count);
    // The next count bytes, not consumed.
    const std::uint8_t* PeekBytes(std::size_t count) const;
    void Skip(std::size_t count) { ReadBytes(count); }
    // Moves to an absolute position inside the message (at most its size).
    void Seek(std::size_t position);

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
