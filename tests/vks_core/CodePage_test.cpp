/*
 * Converts text both ways between narrow and wide under a code page chosen by name. The cases fix
 * which names are accepted, that others raise InvalidLocale, and how empty, NUL-bearing and
 * oversized input behaves.
 */
#include <gtest/gtest.h>

#include "qv/vks/AnsiToWide.h"
#include "qv/vks/WideToAnsi.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/OSException.h"

using namespace qv::vks;

TEST(CodePage, NamesSelectCodePages)
{
    for (const char* name : {"", "US-ASCII", "cp932"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(AnsiToWide("Host 1", 6, name).equalsExact(L"Host 1"));
        EXPECT_STREQ(WideToAnsi(L"Host 1", 6, name).c_str(), "Host 1");
    }
    EXPECT_TRUE(AnsiToWide(NarrowString("abc")).equalsExact(L"abc"));
    EXPECT_TRUE(AnsiToWide(NarrowString("abc"), nullptr).equalsExact(L"abc"));

    // Hiragana A is 82 A0 in code page 932.
    const char sjis[] = {'\x82', '\xA0'};
    EXPECT_TRUE(AnsiToWide(sjis, 2, "cp932").equalsExact(L"\u3042"));
    EXPECT_EQ(WideToAnsi(L"\u3042", 1, "cp932").length(), 2u);
    EXPECT_STREQ(WideToAnsi(L"\u3042", 1, "cp932").c_str(), "\x82\xA0");
}

TEST(CodePage, UnknownNamesRaiseInvalidLocale)
{
    // Names match exactly, case included: "cp932" is accepted while "CP932" and the bare number
    // are not.
    for (const char* name : {"utf-8", "us-ascii", "932", "CP932"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(AnsiToWide("a", 1, name), exception::InvalidLocale);
        EXPECT_THROW(WideToAnsi(L"a", 1, name), exception::InvalidLocale);
        // The name is checked even when there is nothing to convert.
        EXPECT_THROW(AnsiToWide("", 0, name), exception::InvalidLocale);
    }
}

TEST(CodePage, EmptyInputAndEmbeddedNuls)
{
    EXPECT_TRUE(AnsiToWide(nullptr, 0).empty());
    EXPECT_TRUE(WideToAnsi(nullptr, 0).empty());
    const StringBase<> wide = AnsiToWide("a\0b", 3);
    EXPECT_EQ(wide.length(), 3u);
    EXPECT_EQ(wide[2], L'b');
}

TEST(CodePage, InputBeyondI32RaisesOutOfRange)
{
    const char c = 'a';
    // Only one character lies behind the pointer, so the count, one above INT32_MAX, must be
    // refused before the text is read.
    EXPECT_THROW(AnsiToWide(&c, 0x80000000u), exception::OutOfRange);
    const wchar_t w = L'a';
    EXPECT_THROW(WideToAnsi(&w, 0x80000000u), exception::OutOfRange);
}
