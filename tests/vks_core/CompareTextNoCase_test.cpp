#include <gtest/gtest.h>

#include "qv/vks/CompareTextNoCase.h"
#include "qv/vks/StringBase.h"
#include "tests/support/Printers.h"

using namespace qv::vks;

TEST(CompareTextNoCase, CountedTextsWithEmbeddedNuls)
{
    struct Case {
        const wchar_t* a;
        uint32_t na;
        const wchar_t* b;
        uint32_t nb;
        int expected;
    };
    // The expected value is seen from a's side. The sharp s row pairs 6 characters with 7 and
    // still expects 0, so unequal lengths alone cannot decide a result.
    const Case cases[] = {
        {L"abc", 3, L"ABC", 3, 0},
        {L"a", 1, L"B", 1, -1},
        {L"B", 1, L"a", 1, 1},
        {L"", 0, L"", 0, 0},
        {L"", 0, L"a", 1, -1},
        {L"ab", 2, L"abc", 3, -1},
        {L"stra\u00DFe", 6, L"STRASSE", 7, 0},
        {L"a\0B", 3, L"A\0b", 3, 0},   // both stretches equal
        {L"a\0b", 3, L"a\0c", 3, -1},  // decided in the second stretch
        {L"a\0", 2, L"a", 1, 1},       // the text exhausted first is the lesser
        {L"a", 1, L"a\0", 2, -1},
        {L"a\0z", 3, L"ab", 2, -1},  // "a" < "ab" decides before the NUL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(CompareTextNoCase(c.a, c.na, c.b, c.nb), c.expected);
        // Swapping the sides must flip the sign, otherwise sorting by this comparison would be
        // inconsistent.
        EXPECT_EQ(CompareTextNoCase(c.b, c.nb, c.a, c.na), -c.expected);
        EXPECT_EQ(StringBase<>(c.a, c.na).compare(StringBase<>(c.b, c.nb)), c.expected);
    }
}

TEST(CompareTextNoCase, RawTextsTreatNullAsEmpty)
{
    EXPECT_EQ(CompareTextNoCase(static_cast<const wchar_t*>(nullptr), L""), 0);
    EXPECT_EQ(CompareTextNoCase(L"x", static_cast<const wchar_t*>(nullptr)), 1);
    EXPECT_EQ(CompareTextNoCase(L"Host", L"hOsT"), 0);
    EXPECT_EQ(CompareTextNoCase(static_cast<const char*>(nullptr), ""), 0);
    EXPECT_EQ(CompareTextNoCase("abc", "ABD"), -1);
    EXPECT_EQ(CompareTextNoCase("b", "A"), 1);
    EXPECT_EQ(StringBase<>().compare(static_cast<const wchar_t*>(nullptr)), 0);
}

TEST(CompareTextNoCase, StringOperators)
{
    const StringBase<> a(L"alpha");
    const StringBase<> A(L"ALPHA");
    const StringBase<> b(L"Beta");
    EXPECT_EQ(a, A);
    EXPECT_FALSE(a != A);
    EXPECT_FALSE(a < A);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > A);
    EXPECT_TRUE(a <= A && a >= A);
    EXPECT_EQ(a, L"Alpha");
    EXPECT_EQ(L"beta", b);
    EXPECT_FALSE(a.equalsExact(A));
    EXPECT_TRUE(NarrowString("abc") < NarrowString("ABD"));
}
