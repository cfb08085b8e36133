/*
 * Checks the strict UTF-8 decoder and the reader for counted strings built around it. The decoder
 * takes one to three byte forms and raises on anything else, writing either to a string or to a
 * caller's range. ReadCountedUtf8String takes a four-byte little-endian count, then that many
 * bytes of text, and moves the caller's cursor past both. A failed call must leave both the target
 * string and the cursor as they were, so callers can still rely on them afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "qv/vks/ReadCountedUtf8String.h"
#include "qv/vks/Utf8ToWide.h"
#include "qv/vks/exception/Exception.h"

using namespace qv::vks;
using exception::InvalidSequence;

TEST(Utf8ToWide, Decodes)
{
    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    // Several cases sit on the edges of the encoded forms: C2 80 is the lowest two-byte value and
    // DF BF the highest, E0 A0 80 the lowest three-byte value and EF BF BF the highest. E2 82 AC
    // decodes as 0x2000 + 0x80 + 0x2C = 0x20AC.
    const Case cases[] = {
        {"", L""},
        {"abc", L"abc"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"\x7F", L"\x7F"},
        {"\xC2\x80", L"\x0080"},
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
        {"\xDF\xBF", L"\x07FF"},
        {"\xE0\xA0\x80", L"\x0800"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xEF\xBF\xBF", L"\xFFFF"},
    };
    for (const Case& c : cases) {
        // The trace gives the case index, because the bytes themselves may hold a NUL.
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        const StringBase<> s = Utf8ToWide(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        // Building the wstring from pointer and length keeps an embedded NUL in the comparison.
        EXPECT_EQ(std::wstring(s.c_str(), s.length()), c.expected);
    }
}

TEST(Utf8ToWide, RejectsBadSequences)
{
    // Overlong forms are refused even though their bits give a value: C1 BF would be 0x7F and E0
    // 9F BF would be 0x7FF, both of which have a shorter encoding. The four-byte sequence is
    // well-formed UTF-8, but its character does not fit one 16-bit wchar_t.
    const std::string cases[] = {
        "\x80",      // continuation as lead
        "\xC1\xBF",  // overlong two-byte lead
        "\xC0\x80",
        "\xC2\x41",      // bad continuation
        "\xE0\x9F\xBF",  // overlong three-byte form
        "\xE2\x82",      // cut off at the end
        "\xE2",
        "ab\xC3",
        "\xE2\x28\xA1",
        "\xF0\x9F\x98\x80",  // outside the basic plane
        "\xF8\x88\x80\x80\x80",
        "\xFF",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&bytes - cases));
        EXPECT_THROW(Utf8ToWide(bytes.data(), static_cast<uint32_t>(bytes.size())), InvalidSequence);
    }
}

TEST(Utf8ToWide, TargetRanges)
{
    const char text[] = "\xE2\x82\xAC!";
    wchar_t out[2] = {0, 0};
    // The end pointer text + 4 leaves out the literal's terminator. Three bytes and one byte
    // become two characters, and the return value counts characters written.
    EXPECT_EQ(Utf8ToWide(text, text + 4, out, out + 2), 2u);
    EXPECT_EQ(out[0], L'\u20AC');
    EXPECT_EQ(out[1], L'!');
    // Room for one character when two are needed.
    EXPECT_THROW(Utf8ToWide(text, text + 4, out, out + 1), exception::BufferOverflow);
    EXPECT_THROW(Utf8ToWide(text, text + 4, nullptr, nullptr), exception::InvalidArgument);
    EXPECT_THROW(Utf8ToWide(text, text + 4, out + 1, out), exception::InvalidArgument);
}

TEST(Utf8ToWide, FailedDecodeLeavesTargetUnchanged)
{
    StringBase<> target(L"keep");
    // Two good characters come before the cut-off sequence, and not even those may reach the
    // target.
    EXPECT_THROW(Utf8ToWide("ok\xE2", 3, target), InvalidSequence);
    EXPECT_TRUE(target.equalsExact(L"keep"));
}

TEST(ReadCountedUtf8String, ReadsAndAdvances)
{
    // Counts are in bytes, not characters: the second string has count 5 and four characters.
    const uint8_t data[] = {
        0x00, 0x00, 0x00, 0x00,                    // u32 count 0
        0x05, 0x00, 0x00, 0x00,                    // u32 count 5
        'h',  0xC3, 0xA9, 'l',  'o',               // "hélo"
        0x03, 0x00, 0x00, 0x00, 0xE2, 0x82, 0xAC,  // u32 count 3, U+20AC
    };
    const uint8_t* cursor = data;
    const uint8_t* end = data + sizeof data;
    // The old text must be gone after reading a count of 0.
    StringBase<> s(L"previous");
    ReadCountedUtf8String(cursor, end, s);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(cursor, data + 4);
    ReadCountedUtf8String(cursor, end, s);
    EXPECT_TRUE(s.equalsExact(L"h\u00E9lo"));
    // 4 + 4 + 5 = 13: the first count, the second count and its five bytes.
    EXPECT_EQ(cursor, data + 13);
    ReadCountedUtf8String(cursor, end, s);
    EXPECT_TRUE(s.equalsExact(L"\u20AC"));
    EXPECT_EQ(cursor, end);

    // The same data read through a char cursor, starting at the second count.
    const char* chars = reinterpret_cast<const char*>(data) + 4;
    ReadCountedUtf8String(chars, reinterpret_cast<const char*>(end), s);
    EXPECT_TRUE(s.equalsExact(L"h\u00E9lo"));
    EXPECT_EQ(chars, reinterpret_cast<const char*>(data) + 13);
}

TEST(ReadCountedUtf8String, ShortDataRaisesAndLeavesCursor)
{
    struct Case {
        std::basic_string<uint8_t> bytes;
    };
    // The count has to be compared with the bytes left. Adding 0xFFFFFFFF to a 32-bit cursor would
    // wrap and could make the string seem to fit.
    const Case cases[] = {
        {{}},
        {{0x01, 0x00, 0x00}},                       // count cut off
        {{0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c'}},  // count 5, 3 bytes left
        {{0xFF, 0xFF, 0xFF, 0xFF, 'a'}},            // huge count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        const uint8_t* cursor = c.bytes.data();
        StringBase<> s(L"keep");
        EXPECT_THROW(ReadCountedUtf8String(cursor, c.bytes.data() + c.bytes.size(), s),
                     exception::DeserializationError);
        EXPECT_EQ(cursor, c.bytes.data());
        EXPECT_TRUE(s.equalsExact(L"keep"));
    }
    // Here the count is fine and the decoding fails, so the cursor must still point at the count
    // and not behind it.
    const uint8_t bad[] = {0x02, 0x00, 0x00, 0x00, 0xC0, 0x80};
    const uint8_t* cursor = bad;
    StringBase<> s;
    EXPECT_THROW(ReadCountedUtf8String(cursor, bad + sizeof bad, s), InvalidSequence);
    EXPECT_EQ(cursor, bad);
}

TEST(ReadCountedUtf8String, ReusesTheTargetBufferWithinHalfItsCapacity)
{
    const uint8_t data[] = {0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'};
    StringBase<> s(L"123456");
    const wchar_t* buffer = s.c_str();
    const uint8_t* cursor = data;
    ReadCountedUtf8String(cursor, data + sizeof data, s);
    // Capacity 6 is not more than 2 x 3, so the buffer is kept; the 7 below is more, and that
    // buffer is replaced by one of exactly 3.
    EXPECT_EQ(s.c_str(), buffer);
    EXPECT_TRUE(s.equalsExact(L"abc"));
    StringBase<> big(L"1234567");
    // The first read moved the cursor to the end, so it is set back.
    cursor = data;
    ReadCountedUtf8String(cursor, data + sizeof data, big);
    EXPECT_EQ(big.capacity(), 3u);
}
