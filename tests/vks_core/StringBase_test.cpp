#include <gtest/gtest.h>

#include <objbase.h>

#include "qv/vks/StringBase.h"
#include "qv/vks/exception/Exception.h"

using namespace qv::vks;
using exception::OutOfRange;
using exception::OutOfRange2;

namespace {
const uint32_t npos = StringBase<>::npos;
}

TEST(StringBase, ConstructionAndAccess)
{
    const StringBase<> empty;
    EXPECT_TRUE(empty.empty());
    ASSERT_NE(empty.c_str(), nullptr);
    EXPECT_EQ(empty.c_str()[0], L'\0');

    const StringBase<> fromNull(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(fromNull.length(), 0u);
    const StringBase<> text(L"abc");
    EXPECT_EQ(text.length(), 3u);
    EXPECT_EQ(*text.end(), L'\0');
    EXPECT_EQ(StringBase<>(L"abcdef", 2).length(), 2u);
    EXPECT_TRUE(StringBase<>(3, L'x').equalsExact(L"xxx"));

    const StringBase<> embedded(L"a\0b", 3);
    EXPECT_EQ(embedded.length(), 3u);
    EXPECT_EQ(embedded[2], L'b');
}

TEST(StringBase, WidthConversionRoundTrips)
{
    const NarrowString narrow("Machine-01");
    const StringBase<> wide(narrow);
    EXPECT_TRUE(wide.equalsExact(L"Machine-01"));
    const NarrowString back(wide);
    EXPECT_STREQ(back.c_str(), "Machine-01");
    EXPECT_TRUE(StringBase<>("x").equalsExact(L"x"));
    EXPECT_STREQ(NarrowString(L"y").c_str(), "y");
}

TEST(StringBase, Substrings)
{
    const StringBase<> abc(L"abc");
    EXPECT_TRUE(abc.substr(3, 1).empty());
    EXPECT_TRUE(abc.substr(1).equalsExact(L"bc"));
    EXPECT_TRUE(abc.substr(0, 2).equalsExact(L"ab"));
    try {
        abc.substr(4, 1);
        FAIL();
    } catch (const OutOfRange2& e) {
        EXPECT_STREQ(e.what(), "Out of range: String offset out of range");
    }
    EXPECT_TRUE(abc.substrClamped(1, 10).equalsExact(L"bc"));
    EXPECT_TRUE(abc.substrClamped(5, 1).empty());
    EXPECT_THROW(abc.substrClamped(2, 0xFFFFFFFEu), OutOfRange);
}

TEST(StringBase, Searching)
{
    EXPECT_EQ(StringBase<>().find(L'a'), npos);
    const StringBase<> s(L"abcbc");
    EXPECT_EQ(s.find(L'c'), 2u);
    EXPECT_EQ(s.find(L'c', 3), 4u);
    EXPECT_EQ(s.find(L'c', 5), npos);
    EXPECT_EQ(s.find(StringBase<>(L"bc")), 1u);
    EXPECT_EQ(s.find(StringBase<>(L"bc"), 2), 3u);
    EXPECT_EQ(s.rfind(StringBase<>(L"bc")), 3u);
    EXPECT_EQ(s.rfind(StringBase<>(L"bc"), 2), 1u);
    EXPECT_EQ(s.rfind(StringBase<>(L"abcbcx")), npos);
    EXPECT_EQ(s.rfind(L'a'), 0u);
    EXPECT_EQ(NarrowString().rfind('a'), npos);
}

TEST(StringBase, CaseInsensitiveComparison)
{
    EXPECT_TRUE(StringBase<>(L"abc") == StringBase<>(L"ABC"));
    EXPECT_TRUE(StringBase<>(L"a") < StringBase<>(L"B"));
    EXPECT_TRUE(StringBase<>(L"B") != StringBase<>(L"a"));
    EXPECT_TRUE(StringBase<>() == static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(NarrowString("Host") == NarrowString("hOST"));
}
