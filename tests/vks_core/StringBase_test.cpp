/*
 * Pins down a counted string in wide and narrow form, including when its buffer is kept, replaced
 * or cut. Since == and < ignore case, exact content is checked with equalsExact or, for narrow
 * text, EXPECT_STREQ. Buffer rules are observed through capacity() and by comparing c_str() before
 * and after a call. Offsets past the end and lengths beyond the limits raise two different
 * exception types, and a failed erase or append must leave the text as it was.
 */
#include <gtest/gtest.h>

#include <objbase.h>

#include "qv/vks/StringBase.h"
#include "qv/vks/exception/Exception.h"
#include "tests/support/Printers.h"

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

    // The count makes the null at index 1 an ordinary character, so the length is 3 and index 2
    // still reaches the b.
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
    // An offset equal to the length is valid and gives an empty string; 4 is the first offset that
    // throws.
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
    // 2 + 0xFFFFFFFE is 0x100000000, which wraps to 0 in 32 bits, so this count is rejected where
    // a merely long one, such as 10 above, is clamped.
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
    // The second argument limits where a match may begin: of the matches at 1 and 3, only the one
    // at 1 starts at or before 2.
    EXPECT_EQ(s.rfind(StringBase<>(L"bc"), 2), 1u);
    // The text sought has 6 characters and s has 5, so an unsigned 5 - 6 would wrap; the search
    // must end in npos instead.
    EXPECT_EQ(s.rfind(StringBase<>(L"abcbcx")), npos);
    EXPECT_EQ(s.rfind(L'a'), 0u);
    EXPECT_EQ(NarrowString().rfind('a'), npos);
}

TEST(StringBase, CaseInsensitiveComparison)
{
    EXPECT_EQ(StringBase<>(L"abc"), StringBase<>(L"ABC"));
    // By character code a (0x61) comes after B (0x42), so this holds only if the ordering ignores
    // case as well.
    EXPECT_TRUE(StringBase<>(L"a") < StringBase<>(L"B"));
    EXPECT_NE(StringBase<>(L"B"), StringBase<>(L"a"));
    EXPECT_EQ(StringBase<>(), static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(NarrowString("Host"), NarrowString("hOST"));
}

TEST(StringBase, AssignmentReusesABufferUpToTwiceTheNewLength)
{
    StringBase<> s(L"0123456789");
    ASSERT_EQ(s.capacity(), 10u);
    const wchar_t* buffer = s.c_str();

    s.assign(L"abcdef", 6);  // 10 <= 12: kept
    EXPECT_EQ(s.c_str(), buffer);
    EXPECT_EQ(s.capacity(), 10u);
    EXPECT_TRUE(s.equalsExact(L"abcdef"));

    s.assign(L"abcd");  // 10 > 8: exactly the new length
    EXPECT_EQ(s.capacity(), 4u);
    EXPECT_TRUE(s.equalsExact(L"abcd"));

    s.assign(L"abcde");  // too small: exactly the new length
    EXPECT_EQ(s.capacity(), 5u);

    // Null counts as length 0, and a capacity of 5 is more than twice that, so the buffer goes;
    // c_str() must still point at a terminator.
    s.assign(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_EQ(*s.c_str(), L'\0');
}

TEST(StringBase, SelfAndOverlappingAssignment)
{
    StringBase<> s(L"abcdef");
    const wchar_t* buffer = s.c_str();
    StringBase<>& alias = s;
    s = alias;
    EXPECT_EQ(s.c_str(), buffer);
    EXPECT_TRUE(s.equalsExact(L"abcdef"));

    // Source and target overlap in one buffer, so the copy must tolerate overlap, as memmove does
    // and memcpy does not.
    s.assign(s.c_str() + 2);  // the tail of itself, buffer kept (6 <= 8)
    EXPECT_TRUE(s.equalsExact(L"cdef"));
    // One character remains and the capacity of 6 exceeds 2, so a new buffer is needed; the old
    // one holds the source and must live until the copy is done.
    s.assign(s.c_str() + 3);  // the tail of itself, buffer replaced
    EXPECT_TRUE(s.equalsExact(L"f"));
}

TEST(StringBase, AppendGrowsToTwiceTheNewLength)
{
    StringBase<> s(L"abcde");
    // 6 characters do not fit the capacity of 5, so the buffer grows to 2 x 6 = 12, which then
    // takes the three x's (9 in all) in place.
    s.append(L"f");
    EXPECT_EQ(s.capacity(), 12u);
    EXPECT_TRUE(s.equalsExact(L"abcdef"));
    const wchar_t* buffer = s.c_str();
    s.append(3, L'x');
    EXPECT_EQ(s.c_str(), buffer);
    EXPECT_TRUE(s.equalsExact(L"abcdefxxx"));

    s.append(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(s.length(), 9u);

    // 9 + 9 = 18 exceeds the capacity of 12, and the buffer being replaced is also the source, so
    // it may be freed only after copying.
    s.append(s);  // itself, across a reallocation
    EXPECT_TRUE(s.equalsExact(L"abcdefxxxabcdefxxx"));

    StringBase<> t(L"12");
    t.append(StringBase<>(L"abcdef"), 4, 100);  // count clamped
    EXPECT_TRUE(t.equalsExact(L"12ef"));
    t.append(StringBase<>(L"abc"), 3, 1);
    EXPECT_TRUE(t.equalsExact(L"12ef"));
    EXPECT_THROW(t.append(StringBase<>(L"abc"), 4, 1), OutOfRange2);
}

TEST(StringBase, ConcatenationHasExactLength)
{
    const StringBase<> c = StringBase<>(L"ab") + StringBase<>(L"cde");
    EXPECT_TRUE(c.equalsExact(L"abcde"));
    // 2 + 3 characters and no spare room, unlike append, which doubles when it grows.
    EXPECT_EQ(c.capacity(), 5u);
    EXPECT_TRUE((StringBase<>(L"a") + L"b").equalsExact(L"ab"));
    EXPECT_TRUE((L"a" + StringBase<>(L"b")).equalsExact(L"ab"));
}

TEST(StringBase, Erase)
{
    StringBase<> s(L"abcdef");
    s.erase(1, 2);
    EXPECT_TRUE(s.equalsExact(L"adef"));
    EXPECT_EQ(s.capacity(), 6u);
    s.erase(3, 100);
    EXPECT_TRUE(s.equalsExact(L"ade"));
    s.erase(3);
    EXPECT_TRUE(s.equalsExact(L"ade"));
    try {
        s.erase(4, 1);
        FAIL();
    } catch (const OutOfRange2& e) {
        EXPECT_STREQ(e.what(), "Out of range: String offset out of range");
    }
    EXPECT_TRUE(s.equalsExact(L"ade"));

    StringBase<> big(L"abcdefghij");
    // The third argument lets erase shrink the buffer, by the same twice-the-length rule as
    // assign; without it the capacity stayed at 6 above.
    big.erase(0, 7, true);  // capacity 10 > 2 x 3
    EXPECT_TRUE(big.equalsExact(L"hij"));
    EXPECT_EQ(big.capacity(), 3u);
    StringBase<> kept(L"abcdefghij");
    kept.erase(0, 4, true);  // capacity 10 <= 2 x 6
    EXPECT_EQ(kept.capacity(), 10u);
}

TEST(StringBase, LengthsBeyondTheLimitsRaiseOutOfRange)
{
    const wchar_t w = L'x';
    const char n = 'x';
    // Checked before any character is read or allocated.
    EXPECT_THROW(StringBase<>(&w, 0x7FFFFFFFu), OutOfRange);
    EXPECT_THROW(StringBase<>(0x7FFFFFFFu, L'x'), OutOfRange);
    // One more character for a terminator would wrap this length to 0 in 32 bits, so the check has
    // to come before that sum.
    EXPECT_THROW(NarrowString(&n, 0xFFFFFFFFu), OutOfRange);
    StringBase<> s(L"ab");
    // 2 + 0xFFFFFFFF wraps to 1 in 32 bits, so a limit check on the wrapped sum would let it pass.
    EXPECT_THROW(s.append(&w, 0xFFFFFFFFu), OutOfRange);
    // Here nothing wraps: 2 + 0x7FFFFFFD is 0x7FFFFFFF, the total that the constructor rejects
    // too.
    EXPECT_THROW(s.append(&w, 0x7FFFFFFDu), OutOfRange);
    EXPECT_TRUE(s.equalsExact(L"ab"));
    EXPECT_THROW(s.reserve(0x7FFFFFFFu), OutOfRange);
}

TEST(StringBase, MovedFromStringsStayValid)
{
    StringBase<> a(L"abc");
    StringBase<> b(std::move(a));
    EXPECT_TRUE(b.equalsExact(L"abc"));
    EXPECT_TRUE(a.empty());
    ASSERT_NE(a.c_str(), nullptr);
    // A moved-from string must accept a new value and then grow as usual.
    a = std::move(b);
    EXPECT_TRUE(a.equalsExact(L"abc"));
    a.append(L"d");
    EXPECT_TRUE(a.equalsExact(L"abcd"));
}
