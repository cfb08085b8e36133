// Little-endian writer of the service side's messages. Independent of the product's readers on
// purpose, so that a mistake in one is not mirrored in the other.
#pragma once

#include "simnet/Plant.h"
#include "simnet/ServiceHandler.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace simnet {

class WireWriter {
public:
    void U8(std::uint8_t value);
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void I32(std::int32_t value);
    void U64(std::uint64_t value);
    void Raw(const Bytes& bytes);
    void Fill(std::size_t count, std::uint8_t value);
    // The width-tagged string: four zero bytes when empty, else the smallest header that holds
    // the length, one byte per character when all are below 256, else UTF-16LE; then a NUL of
    // the same width. Throws std::length_error at 2^27 bytes or more.
    void WireString(const std::wstring& text);
    // u32 byte count, then the UTF-8 bytes (no terminator).
    void Utf8String(const std::wstring& text);
    void Guid(const PlantGuid& guid);
    // Overwrites four bytes written earlier.
    void PatchU32(std::size_t offset, std::uint32_t value);

    std::size_t Size() const { return bytes_.size(); }
    const Bytes& View() const { return bytes_; }
    Bytes Take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

}  // namespace simnet
