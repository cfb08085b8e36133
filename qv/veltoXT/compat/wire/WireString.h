// The width-tagged, length-prefixed string of the service messages (WireString).
//
//   empty        00 00 00 00
//   1-byte head  bit0 0, bit1 W, bit2 0, bits 3-7 L              (L < 32)
//   2-byte head  bit0 0, bit1 W, bit2 1, bit3 0, bits 4-15 L      (L < 4096)
//   4-byte head  bit0 0, bit1 W, bit2 1, bit3 1, bit4 0, bits 5-31 L (L < 2^27)
// L bytes of characters follow (W = 0: one byte each, code points 0-255; W = 1: UTF-16LE),
// then a NUL of the same width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qv/veltoXT/compat/wire/WireReader.h"

namespace qv {
namespace veltoXT {
namespace compat {

// A string as it lies in a message; no copy is made.
struct WireText {
    const std::uint8_t* chars = nullptr;
    std::uint32_t bytes = 0;  // L
    bool wide = false;        // W
    std::uint32_t Length() const { return wide ? bytes / 2 : bytes; }
    // The i-th UTF-16 unit.
    wchar_t At(std::uint32_t i) const
    {
        return wide ? static_cast<wchar_t>(chars[2 * i] | (chars[2 * i + 1] << 8)) : static_cast<wchar_t>(chars[i]);
    }
};

// Appends text[0, length) in its smallest form. Raises OutOfRange for 2^27 bytes or more.
void WriteWireString(std::vector<std::uint8_t>& out, const wchar_t* text, std::size_t length);

// Reads one width-tagged string; DeserializationError when any part runs past the end of the
// message, for an invalid header, or for wide characters of an odd byte length.
WireText ReadTaggedWireString(WireReader& reader);

// Copies into dest (length + 1 units; NUL-terminated).
void CopyWireText(const WireText& text, wchar_t* dest);

// A new BSTR holding the text; raises std::bad_alloc when the allocator fails.
wchar_t* WireTextToBstr(const WireText& text);

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
