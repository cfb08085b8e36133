// Encodes and decodes strings whose head holds both the character width and the byte length. The
// writer picks the narrowest width and the shortest head that fit; the reader tells the head sizes
// apart by the low bits of the first byte. Decoded text points into the message, so it must be
// copied out before the message buffer goes away.
#define QV_SOURCE "qv\\veltoXT\\compat\\wire\\WireString"

#include "qv/veltoXT/compat/wire/WireString.h"

#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <new>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::exception::DeserializationError;

void WriteWireString(std::vector<std::uint8_t>& out, const wchar_t* text, std::size_t length)
{
    if (text == nullptr || length == 0) {
        out.insert(out.end(), 4, 0);
        return;
    }
    // One unit above 0xFF makes the whole string wide, since the width is stored once in the head.
    bool wide = false;
    for (std::size_t i = 0; i < length && !wide; ++i)
        wide = static_cast<std::uint16_t>(text[i]) > 0xFF;
    const std::size_t unit = wide ? 2 : 1;
    // The largest head leaves 27 bits for the byte length. Dividing the limit keeps length * unit
    // from overflowing before the test.
    if (length >= (std::size_t{1} << 27) / unit)
        QV_RAISE(qv::vks::exception::OutOfRange());
    const std::uint32_t bytes = static_cast<std::uint32_t>(length * unit);
    const std::uint32_t w = wide ? 2u : 0u;

    if (bytes < 32) {
        out.push_back(static_cast<std::uint8_t>((bytes << 3) | w));
    } else if (bytes < 4096) {
        // For 40 wide characters bytes is 80, so head is 0x506 and goes out as 06 05; the reader
        // gets 80 back from 0x506 >> 4.
        const std::uint32_t head = (bytes << 4) | 0x4u | w;
        out.push_back(static_cast<std::uint8_t>(head));
        out.push_back(static_cast<std::uint8_t>(head >> 8));
    } else {
        const std::uint32_t head = (bytes << 5) | 0xCu | w;
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(head >> (8 * i)));
    }
    out.reserve(out.size() + bytes + unit);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint16_t c = static_cast<std::uint16_t>(text[i]);
        out.push_back(static_cast<std::uint8_t>(c));
        if (wide)
            out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.insert(out.end(), unit, 0);
}

WireText ReadTaggedWireString(WireReader& reader)
{
    const std::size_t start = reader.Position();
    // Tested before the head is decoded: a zero first byte also reads as a narrow one-byte head of
    // length 0, which would consume two bytes and leave the other two for the next field.
    if (reader.Remaining() >= 4) {
        const std::uint8_t* p = reader.PeekBytes(4);
        if ((p[0] | p[1] | p[2] | p[3]) == 0) {
            reader.Skip(4);
            return WireText{};
        }
    }
    try {
        const std::uint8_t first = reader.PeekBytes(1)[0];
        if (first & 0x1)
            QV_RAISE(DeserializationError());
        WireText text;
        text.wide = (first & 0x2) != 0;
        if (!(first & 0x4)) {
            text.bytes = static_cast<std::uint32_t>(reader.ReadU8() >> 3);
        } else if (!(first & 0x8)) {
            text.bytes = static_cast<std::uint32_t>(reader.ReadU16() >> 4);
        } else if (!(first & 0x10)) {
            text.bytes = reader.ReadU32() >> 5;
        } else {
            QV_RAISE(DeserializationError());
        }
        if (text.wide && (text.bytes & 1))
            QV_RAISE(DeserializationError());
        text.chars = reader.ReadBytes(text.bytes);
        reader.Skip(text.wide ? 2 : 1);
        return text;
    } catch (...) {
        // A failed read does not move the reader, but the head may already be consumed, so the
        // start is restored here.
        reader.Seek(start);
        throw;
    }
}

void CopyWireText(const WireText& text, wchar_t* dest)
{
    const std::uint32_t n = text.Length();
    if (text.wide) {
        static_assert(sizeof(wchar_t) == 2, "UTF-16 units");
        std::memcpy(dest, text.chars, text.bytes);  // UTF-16LE on a little-endian target
    } else {
        for (std::uint32_t i = 0; i < n; ++i)
            dest[i] = static_cast<wchar_t>(text.chars[i]);
    }
    dest[n] = L'\0';
}

wchar_t* WireTextToBstr(const WireText& text)
{
    // The allocation includes room for the terminator that CopyWireText writes. The caller owns
    // the result and frees it with SysFreeString.
    BSTR s = SysAllocStringLen(nullptr, text.Length());
    if (s == nullptr)
        throw std::bad_alloc();
    CopyWireText(text, s);
    return s;
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
