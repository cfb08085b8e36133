// Bounds-checked reading of the values ByteWriter writes. Every read compares its size with the
// bytes remaining; the first failed read fails the reader for good and later reads do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace transport::wire {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size)
        : data_(data),
          left_(size)
    {
    }

    bool U8(std::uint8_t& v);
    bool U16(std::uint16_t& v);
    bool U32(std::uint32_t& v);
    bool String(std::string& out);
    bool Block(std::vector<std::uint8_t>& out);
    bool U16List(std::vector<std::uint16_t>& out);

    std::size_t Remaining() const { return left_; }
    bool Ok() const { return ok_; }
    // True when every byte was read and no read failed.
    bool AtEnd() const { return ok_ && left_ == 0; }

private:
    bool Take(std::size_t n, const std::uint8_t*& at);
    const std::uint8_t* data_;
    std::size_t left_;
    bool ok_ = true;
};

}  // namespace transport::wire
