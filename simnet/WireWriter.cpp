/*
 * Appends values to one growing byte buffer, lowest byte first, until the caller views or takes
 * it. Strings and GUIDs are built from the integer writers. PatchU32 alone changes bytes already
 * written, so a caller can note Size(), write a placeholder and fill it in later.
 */
#include "simnet/WireWriter.h"

#include "platform/transport/Utf8Conversion.h"

#include <stdexcept>

namespace simnet {

void WireWriter::U8(std::uint8_t value) { bytes_.push_back(value); }

void WireWriter::U16(std::uint16_t value)
{
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void WireWriter::U32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void WireWriter::I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }

void WireWriter::U64(std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void WireWriter::Raw(const Bytes& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

void WireWriter::Fill(std::size_t count, std::uint8_t value) { bytes_.insert(bytes_.end(), count, value); }

void WireWriter::WireString(const std::wstring& text)
{
    // Without this branch an empty string would take two bytes, a zero header and its NUL, instead
    // of four.
    if (text.empty()) {
        U32(0);
        return;
    }
    // One character above 0xFF makes the whole string two bytes wide.
    bool wide = false;
    for (wchar_t c : text) {
        if (static_cast<std::uint32_t>(static_cast<std::uint16_t>(c)) > 0xFF)
            wide = true;
    }
    const std::uint64_t length = static_cast<std::uint64_t>(text.size()) * (wide ? 2 : 1);
    const std::uint32_t w = wide ? 2u : 0u;  // bit 1
    // The length counts bytes without the terminator. Bits 2 and 3 tell the header sizes apart: 20
    // wide characters give 40 bytes, so the header is (40 << 4) | 4 | 2 = 0x286, written 86 02.
    if (length < 32) {
        U8(static_cast<std::uint8_t>((length << 3) | w));
    } else if (length < 4096) {
        U16(static_cast<std::uint16_t>((length << 4) | 0x4 | w));
    } else if (length < (std::uint64_t{1} << 27)) {
        U32(static_cast<std::uint32_t>((length << 5) | 0xC | w));
    } else {
        throw std::length_error("wire string of 2^27 bytes or more");
    }
    for (wchar_t c : text) {
        if (wide) {
            U16(static_cast<std::uint16_t>(c));
        } else {
            U8(static_cast<std::uint8_t>(c));
        }
    }
    if (wide) {
        U16(0);
    } else {
        U8(0);
    }
}

void WireWriter::Utf8String(const std::wstring& text)
{
    const std::string utf8 = transport::WideToUtf8(text);
    if (utf8.size() > 0xFFFFFFFFu)
        throw std::length_error("string too long");
    U32(static_cast<std::uint32_t>(utf8.size()));
    bytes_.insert(bytes_.end(), utf8.begin(), utf8.end());
}

void WireWriter::Guid(const PlantGuid& guid)
{
    U32(guid.data1);
    U16(guid.data2);
    U16(guid.data3);
    bytes_.insert(bytes_.end(), guid.data4.begin(), guid.data4.end());
}

void WireWriter::PatchU32(std::size_t offset, std::uint32_t value)
{
    // Subtracting instead of adding 4 to offset avoids wrap-around. With 10 bytes written, offset
    // 6 passes and 7 throws.
    if (offset > bytes_.size() || bytes_.size() - offset < 4)
        throw std::out_of_range("patch past the end");
    for (int i = 0; i < 4; ++i)
        bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace simnet
