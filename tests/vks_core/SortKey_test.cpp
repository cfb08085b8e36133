/*
 * Checks that comparing precomputed SortKey objects gives the same order as comparing the names
 * themselves. The first test builds one list of names, derives a key for each at the same index,
 * and compares pairs of keys against pairs of names, with the names' own compare as the reference.
 * The second writes its expected results out, for names with an embedded NUL and for the empty
 * name.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qv/vks/SortKey.h"

using namespace qv::vks;

namespace {

// Reduces a key comparison to -1, 0 or 1, since its magnitude carries no meaning here: -7 and -1
// both say "before".
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

std::string Narrow(const StringBase<>& s) { return std::string(s.c_str(), s.c_str() + s.length()); }

}  // namespace

// Keys order names as the system comparison does: pair by pair over a table of names that
// differ in case, punctuation, digits, accents and length (short and long), and over random
// names.
TEST(SortKey, OrdersAsTheSystemComparison)
{
    std::vector<StringBase<>> names;
    for (const wchar_t* n : {L"",           L"a",      L"A",           L"b",       L"B",
                             L"ab",         L"aB",     L"a-b",         L"a b",     L"a_b",
                             L"co-op",      L"coop",   L"CoOp",        L"it's",    L"its",
                             L"Line1",      L"line10", L"Line2",       L"LINE9",   L"plantA",
                             L"plantB",     L"PLANTA", L"stra\u00DFe", L"STRASSE", L"\u00E9t\u00E9",
                             L"ete",        L"ETE",    L"\u00C9TE",    L"z",       L"Z",
                             L"\u00FCber",  L"uber",   L"0",           L"9",       L"-",
                             L"_",          L"~",      L"benchM",      L"BENCHM",  L"host.domain",
                             L"host-domain"})
        names.push_back(StringBase<>(n));
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> length(1, 7), pick(0, 71);
    const wchar_t* alphabet =
        L"aAbBcCiI-_ .'09zZ\u00E9\u00C9\u00DF\u00FC\u00DCxXyYmMnNoOpPqQrRsStTuUvVwWdDeEfFgGhHjJkKlL1234";
    for (int i = 0; i < 600; ++i) {
        std::wstring s;
        for (int n = length(rng); n > 0; --n)
            s.push_back(alphabet[pick(rng)]);
        names.push_back(StringBase<>(s.c_str()));
    }
    // Long names, whose keys do not fit the short-name buffer, among the short ones.
    for (const wchar_t* tail : {L"a", L"A", L"b", L"", L"-a"}) {
        names.push_back(StringBase<>((std::wstring(150, L'x') + tail).c_str()));
        names.push_back(StringBase<>((std::wstring(400, L'X') + tail).c_str()));
    }
    std::vector<SortKey> keys;
    for (const StringBase<>& n : names)
        keys.push_back(SortKey(n));

    int disagreements = 0;
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = 0; j < keys.size(); ++j) {
            // The reference is used without Sign, so a pair agrees only if the names' compare
            // returns exactly -1, 0 or 1. Both orders of a pair and each name against itself are
            // covered: 41 listed, 600 random and 10 long names give 651 x 651 = 423801
            // comparisons.
            const int expected = names[i].compare(names[j]);
            // The counter steps on each mismatch, but only the first five are printed.
            if (Sign(keys[i].compare(keys[j])) != expected && disagreements++ < 5)
                ADD_FAILURE() << "[" << Narrow(names[i]) << "] vs [" << Narrow(names[j]) << "]: system " << expected;
        }
    EXPECT_EQ(disagreements, 0);
}

TEST(SortKey, NamesWithoutKeysCompareByTheSystem)
{
    // The count of 3 keeps the NUL and the letter after it as part of the name.
    const SortKey withNul(StringBase<>(L"a\0b", 3));
    const SortKey plain(StringBase<>(L"A"));
    EXPECT_EQ(withNul.compare(SortKey(StringBase<>(L"A\0B", 3))), 0);
    EXPECT_EQ(withNul.compare(plain), 1);  // "a" equals "A", then the longer one is greater
    EXPECT_EQ(plain.compare(withNul), -1);
    EXPECT_EQ(SortKey(StringBase<>()).compare(plain), -1);
}
