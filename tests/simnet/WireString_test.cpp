// The width-tagged string as the services write it, and as they read it from requests.
#include "simnet/RequestReader.h"
#include "simnet/WireWriter.h"

#include <gtest/gtest.h>

#include <string>

using simnet::Bytes;

namespace {

Bytes Write(const std::wstring& text)
{
    simnet::WireWriter w;
    w.WireString(text);
    return w.Take();
}

// n must not exceed the size of b; the caller asserts the whole size first, and no expected head
// is longer than that.
Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

}  // namespace

TEST(WireString, HeaderFormsAndWidths)
{
    struct Case {
        const char* what;
        std::wstring text;
        Bytes head;        // header (and the first characters where shown)
        std::size_t size;  // whole encoded size
    };
    // The header holds the length in bytes, not characters, above its flag bits; bit 1 marks
    // UTF-16. One byte shifts the length by 3: 31 gives 0xF8. Two bytes shift it by 4 and set bit
    // 2: 40 gives 0x0284, stored as 84 02. Four bytes shift it by 5 and set bits 2 and 3: 4096
    // gives 0x2000C. Three CJK characters are 6 bytes, so 6 * 8 + 2 is 0x32.
    const Case cases[] = {
        {"empty", L"", {0x00, 0x00, 0x00, 0x00}, 4},
        {"two backslashes", L"\\\\", {0x10, 0x5C, 0x5C, 0x00}, 4},
        {"Latin-1 above 127 stays one byte", L"\u00FC", {0x08, 0xFC, 0x00}, 3},
        {"31 bytes: one-byte header", std::wstring(31, L'a'), {0xF8, 'a'}, 1 + 31 + 1},
        {"32 bytes: two-byte header", std::wstring(32, L'a'), {0x04, 0x02, 'a'}, 2 + 32 + 1},
        {"40 bytes", std::wstring(40, L'p'), {0x84, 0x02, 'p'}, 2 + 40 + 1},
        {"4095 bytes", std::wstring(4095, L'a'), {0xF4, 0xFF, 'a'}, 2 + 4095 + 1},
        {"4096 bytes: four-byte header", std::wstring(4096, L'a'), {0x0C, 0x00, 0x02, 0x00, 'a'}, 4 + 4096 + 1},
        {"three CJK characters: UTF-16",
         L"\u914D\u6599\u8868",
         {0x32, 0x4D, 0x91, 0x99, 0x65, 0x68, 0x88, 0x00, 0x00},
         9},
        {"16 wide characters: two-byte header", std::wstring(16, L'\u0416'), {0x06, 0x02, 0x16, 0x04}, 2 + 32 + 2},
        {"one wide character makes all wide", L"a\u0100", {0x22, 'a', 0x00, 0x00, 0x01, 0x00, 0x00}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes b = Write(c.text);
        ASSERT_EQ(c.size, b.size());
        EXPECT_EQ(c.head, Head(b, c.head.size()));
        const std::size_t terminator = (b[0] & 0x2) ? 2 : 1;
        // The empty string is skipped because its head already covers all four of its bytes.
        if (!c.text.empty()) {
            for (std::size_t i = 0; i < terminator; ++i)
                EXPECT_EQ(0, b[b.size() - 1 - i]);
        }
        simnet::RequestReader r(b);
        std::wstring back;
        ASSERT_TRUE(r.WireString(back));
        EXPECT_EQ(c.text, back);
        EXPECT_EQ(0u, r.Remaining());
    }
}

TEST(WireString, ReaderRejectsWhatRunsPastTheMessage)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case breaks one rule. 0x18 announces 3 bytes where 2 follow. 0x0A announces 1 byte of
    // UTF-16, and enough bytes follow, so only the odd length can refuse it. 0xFFFFFFEC shifted
    // right by 5 is 2^27 - 1, far more than the message holds.
    const Case cases[] = {
        {"nothing", {}},
        {"bit 0 set", {0x09, 'a', 0x00}},
        {"bits 2, 3 and 4 set", {0x1C, 0x00, 0x00, 0x00, 'a', 0x00}},
        {"characters cut", {0x18, 'a', 'b'}},
        {"terminator missing", {0x10, 'a', 'b'}},
        {"wide terminator cut", {0x12, 'a', 0x00, 0x00}},
        {"two-byte header cut", {0x84}},
        {"four-byte header cut", {0x0C, 0x00, 0x02}},
        {"odd length of wide characters", {0x0A, 'a', 0x00, 0x00}},
        {"four-byte length near 2^27", {0xEC, 0xFF, 0xFF, 0xFF, 'a', 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        simnet::RequestReader r(c.bytes);
        std::wstring text = L"kept";
        EXPECT_FALSE(r.WireString(text));
        EXPECT_FALSE(r.Ok());
        // A failed read leaves the caller's string as it was.
        EXPECT_EQ(L"kept", text);
        std::uint8_t next;
        EXPECT_FALSE(r.U8(next)) << "a failed reader stays failed";
    }
}

TEST(WireString, Utf8FormCountsBytesAndReplacesLoneSurrogates)
{
    simnet::WireWriter w;
    w.Utf8String(L"a\u2013\U0001F321");
    w.Utf8String(L"\xD800x");
    w.Utf8String(L"");
    // The length is four bytes, lowest first, and counts UTF-8 bytes: 1 + 3 + 4 is 8 for the first
    // string. No terminator follows.
    const Bytes expected = {
        0x08, 0x00, 0x00, 0x00, 'a',  0xE2, 0x80, 0x93, 0xF0, 0x9F, 0x8C, 0xA1,  // 8 bytes
        0x04, 0x00, 0x00, 0x00, 0xEF, 0xBF, 0xBD, 'x',                           // U+FFFD, "x"
        0x00, 0x00, 0x00, 0x00,                                                  // empty
    };
    EXPECT_EQ(expected, w.Take());
}
