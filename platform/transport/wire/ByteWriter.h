// Appends little-endian numbers and length-prefixed byte strings to a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace transport::wire {

using Bytes = std::vector<std::uint8_t>;

class ByteWriter {
public:
    explicit ByteWriter(Bytes& out)
        : out_(out)
    {
    }
    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void Raw(const std::uint8_t* data, std::size_t size);
    // A u32 byte count followed by the bytes. Throws std::length_error beyond u32.
    void String(const std::string& utf8);
    void Block(const Bytes& bytes);
    // A u32 element count followed by the u16 values.
    void U16List(const std::vector<std::uint16_t>& values);

private:
    void Count(std::size_t n);
    Bytes& out_;
};

}  // namespace transport::wire
