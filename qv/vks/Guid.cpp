// Converts a GUID between its fields, its braced text form and its 16 wire bytes. Parsing walks
// one position through the text, with Expect and ReadHex each checking and consuming their part,
// so the first wrong character raises. Formatting writes the same layout in the same order, which
// lets its output be parsed back to an equal value.
#define QV_SOURCE "qv\\vks\\Guid"
#include "qv/vks/Guid.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

#include <cstring>

namespace qv {
namespace vks {

namespace {

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Reads digits hex digits at text[pos], advancing pos.
uint32_t ReadHex(const wchar_t* text, uint32_t& pos, uint32_t digits)
{
    // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
    // Callers ask for at most 8 digits, which just fill 32 bits.
    uint32_t value = 0;
    for (uint32_t i = 0; i < digits; ++i, ++pos) {
        const int digit = HexValue(text[pos]);
        if (digit < 0)
            QV_RAISE(exception::BadGuidString());
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

void Expect(const wchar_t* text, uint32_t& pos, wchar_t c)
{
    if (text[pos] != c)
        QV_RAISE(exception::BadGuidString());
    ++pos;
}

}  // namespace

Guid::Guid() noexcept
    : data1(0),
      data2(0),
      data3(0),
      data4{}
{
}

Guid::Guid(const StringBase<>& text)
    : Guid()
{
    // 32 digits, 4 hyphens and 2 braces make 38. Checking this first keeps every later read by
    // position inside the text.
    if (text.length() != 38)
        QV_RAISE(exception::BadGuidString());
    const wchar_t* t = text.c_str();
    uint32_t pos = 0;
    Expect(t, pos, L'{');
    data1 = ReadHex(t, pos, 8);
    Expect(t, pos, L'-');
    data2 = static_cast<uint16_t>(ReadHex(t, pos, 4));
    Expect(t, pos, L'-');
    data3 = static_cast<uint16_t>(ReadHex(t, pos, 4));
    Expect(t, pos, L'-');
    for (int i = 0; i < 2; ++i)
        data4[i] = static_cast<uint8_t>(ReadHex(t, pos, 2));
    Expect(t, pos, L'-');
    for (int i = 2; i < 8; ++i)
        data4[i] = static_cast<uint8_t>(ReadHex(t, pos, 2));
    Expect(t, pos, L'}');
}

// Comparing raw bytes is sound because the fields add up to 4 + 2 + 2 + 8 = 16 bytes, the asserted
// size, leaving no padding.
bool Guid::operator==(const Guid& other) const noexcept { return std::memcmp(this, &other, sizeof(Guid)) == 0; }

bool Guid::IsNil() const noexcept { return *this == Guid(); }

StringBase<> Guid::ToString() const
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    wchar_t text[39];
    uint32_t pos = 0;
    // Writes the highest digit first, keeping leading zeros: 0x0A with 2 digits takes shift 4 for
    // "0", then shift 0 for "A".
    auto put = [&](uint32_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            text[pos++] = kDigits[(value >> shift) & 0xF];
    };
    text[pos++] = L'{';
    put(data1, 8);
    text[pos++] = L'-';
    put(data2, 4);
    text[pos++] = L'-';
    put(data3, 4);
    text[pos++] = L'-';
    put(data4[0], 2);
    put(data4[1], 2);
    text[pos++] = L'-';
    for (int i = 2; i < 8; ++i)
        put(data4[i], 2);
    text[pos++] = L'}';
    // The length is passed along, so text needs no terminator.
    return StringBase<>(text, pos);
}

void ReadWireGuid(const uint8_t*& cursor, const uint8_t* end, Guid& target)
{
    if (!cursor || !end || end < cursor || end - cursor < 16)
        QV_RAISE(exception::DeserializationError());
    const uint8_t* p = cursor;
    Guid value;
    // Built byte by byte, so cursor needs no alignment: 78 56 34 12 gives 0x12345678.
    value.data1 = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    value.data2 = static_cast<uint16_t>(p[4] | p[5] << 8);
    value.data3 = static_cast<uint16_t>(p[6] | p[7] << 8);
    std::memcpy(value.data4, p + 8, 8);
    target = value;
    cursor += 16;
}

}  // namespace vks
}  // namespace qv
