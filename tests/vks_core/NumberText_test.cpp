/*
 * Covers numbers to text and back in radixes 2 to 36, with UnableToConvert for what cannot be
 * converted. Parsing has a strict and a lenient mode, and the target type sets the width at which
 * a value overflows. The parse table runs on wide and narrow strings alike.
 */
#include <gtest/gtest.h>

#include "qv/vks/IntegerToString.h"
#include "qv/vks/StringToInteger.h"
#include "qv/vks/exception/Exception.h"

using namespace qv::vks;
using exception::UnableToConvert;

TEST(IntegerToString, Radixes)
{
    EXPECT_TRUE(IntegerToString(255, 16).equalsExact(L"FF"));
    EXPECT_TRUE(IntegerToString(0, 2).equalsExact(L"0"));
    EXPECT_TRUE(IntegerToString(4294967295u, 10).equalsExact(L"4294967295"));
    // The longest possible result, one digit for each of the 32 bits.
    EXPECT_TRUE(IntegerToString(4294967295u, 2).equalsExact(StringBase<>(32, L'1')));
    EXPECT_TRUE(IntegerToString(35, 36).equalsExact(L"Z"));
    EXPECT_THROW(IntegerToString(1, 37), UnableToConvert);
    EXPECT_THROW(IntegerToString(1, 1), UnableToConvert);
    EXPECT_THROW(IntegerToString(1, 0), UnableToConvert);
}

TEST(StringToInteger, Cases)
{
    struct Case {
        const wchar_t* text;
        uint32_t radix;
        bool strict;
        uint32_t expected;
    };
    // A decimal minus wraps into the unsigned type: -5 becomes 2^32 - 5 = 4294967291. In radix 16
    // the minus has no effect on the value, giving 5. Lenient parsing stops at the first character
    // that is no digit, so "12ab" is 12 in radix 10 but 0x12AB in radix 16, and text without
    // digits gives 0. In radix 36, "zz" is 35 * 36 + 35 = 1295.
    const Case cases[] = {
        {L" 42", 10, false, 42},
        {L"\t 7", 10, false, 7},
        {L"0x1F", 16, false, 31},
        {L"0X1f", 16, true, 31},
        {L"-5", 10, false, 4294967291u},
        {L"-5", 16, false, 5},
        {L"+9", 10, true, 9},
        {L"12ab", 10, false, 12},
        {L"12ab", 16, false, 0x12AB},
        {L"zz", 36, true, 1295},
        {L"", 10, false, 0},
        {L"-", 10, false, 0},
        {L"x", 10, false, 0},
        {L"4294967295", 10, true, 4294967295u},
        {L"0x", 16, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "text " << NarrowString(c.text).c_str() << " radix " << c.radix);
        EXPECT_EQ(StringToInteger<uint32_t>(StringBase<>(c.text), c.radix, c.strict), c.expected);
        EXPECT_EQ(StringToInteger<uint32_t>(NarrowString(c.text), c.radix, c.strict), c.expected);
    }
}

TEST(StringToInteger, Failures)
{
    struct Case {
        const wchar_t* text;
        uint32_t radix;
        bool strict;
    };
    // Strict mode refuses the leading blank, trailing letters and missing digits that lenient mode
    // lets pass. Overflow and a radix outside the range throw even in lenient mode.
    const Case cases[] = {
        {L" 42", 10, true}, {L"4294967296", 10, false}, {L"12ab", 10, true}, {L"", 10, true},
        {L"-", 10, true},   {L"1", 1, false},           {L"1", 37, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "text " << NarrowString(c.text).c_str() << " radix " << c.radix);
        EXPECT_THROW(StringToInteger<uint32_t>(StringBase<>(c.text), c.radix, c.strict), UnableToConvert);
    }
}

TEST(StringToInteger, NarrowTargetsOverflowAtTheirWidth)
{
    EXPECT_EQ(StringToInteger<uint8_t>(NarrowString("255"), 10, true), 255);
    EXPECT_THROW(StringToInteger<uint8_t>(NarrowString("256"), 10, true), UnableToConvert);
    // The minus wraps at the target's own width: 256 - 1 = 255.
    EXPECT_EQ(StringToInteger<uint8_t>(NarrowString("-1"), 10, true), 255);
    EXPECT_EQ(StringToInteger<uint16_t>(StringBase<>(L"FFFF"), 16, true), 0xFFFF);
    EXPECT_THROW(StringToInteger<uint16_t>(StringBase<>(L"10000"), 16, true), UnableToConvert);
}
