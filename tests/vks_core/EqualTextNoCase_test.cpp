#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qv/vks/EqualTextNoCase.h"
#include "qv/vks/StringBase.h"
#include "tests/support/Printers.h"

using namespace qv::vks;

namespace {

bool SystemEqual(const std::wstring& a, const std::wstring& b)
{
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Counts the pairs where the equality helper and the system comparison disagree, naming the first.
struct Agreement {
    int checked = 0;
    int disagreements = 0;
    std::wstring first;
    void Check(const std::wstring& a, const std::wstring& b)
    {
        ++checked;
        const bool fast =
            EqualTextNoCase(a.data(), static_cast<uint32_t>(a.size()), b.data(), static_cast<uint32_t>(b.size()));
        if (fast != SystemEqual(a, b) && disagreements++ == 0)
            first = L"[" + a + L"] vs [" + b + L"]";
    }
};

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST(EqualTextNoCase, AgreesWithTheSystemComparison)
{
    std::vector<std::wstring> printable;
    for (wchar_t c = 0x20; c <= 0x7E; ++c)
        printable.push_back(std::wstring(1, c));

    Agreement agree;
    // Every pair of printable ASCII characters, alone and inside a name.
    for (const std::wstring& a : printable)
        for (const std::wstring& b : printable) {
            agree.Check(a, b);
            agree.Check(L"Host" + a + L"x", L"hOST" + b + L"X");
        }
    // Every single insertion of a printable character into names, at every position.
    for (const std::wstring base : {L"Packer", L"PROCESS", L"co op", L"ab"})
        for (std::size_t at = 0; at <= base.size(); ++at)
            for (const std::wstring& c : printable) {
                std::wstring longer = base;
                longer.insert(at, c);
                agree.Check(base, longer);
                agree.Check(longer, base);
            }
    // Random strings, and random re-casings of them; outside ASCII the system decides.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> length(0, 8), ch(0x20, 0x7E), flip(0, 1), wide(0, 15);
    for (int i = 0; i < 20000; ++i) {
        std::wstring a, b;
        for (int n = length(rng); n > 0; --n) {
            wchar_t c = static_cast<wchar_t>(ch(rng));
            if (wide(rng) == 0)
                c = static_cast<wchar_t>(L"\u00DF\u00E9\u00C9\u0130\u0131"[i % 5]);
            a.push_back(c);
            b.push_back(flip(rng) && c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c);
        }
        agree.Check(a, b);
        std::wstring c;
        for (int n = length(rng); n > 0; --n)
            c.push_back(static_cast<wchar_t>(ch(rng)));
        agree.Check(a, c);
    }
    EXPECT_GT(agree.checked, 50000);
    EXPECT_EQ(agree.disagreements, 0) << "first: " << Narrow(agree.first);
}

TEST(EqualTextNoCase, FastPathIsOnInAnEnglishLocaleAndStringsUseIt)
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    if (std::wstring(name).compare(0, 3, L"en-") != 0)
        GTEST_SKIP() << "user locale is " << Narrow(name);
    EXPECT_TRUE(AsciiFoldingMatchesLocale());
    EXPECT_EQ(StringBase<>(L"ZEZIRIVADI_BROWSER"), StringBase<>(L"zezirivadi_browser"));
    EXPECT_FALSE(StringBase<>(L"PROCESS") == StringBase<>(L"PROCESSES"));
    EXPECT_EQ(StringBase<>(L"stra\u00DFe"), StringBase<>(L"STRASSE"));  // the system decides
    EXPECT_EQ(StringBase<>(L"a\0B", 3), StringBase<>(L"A\0b", 3));
    EXPECT_NE(StringBase<>(L"a\0b", 3), StringBase<>(L"a\0c", 3));
}

// A Turkish-style comparison, where I pairs with dotless i and i with dotted I, turns the fast
// path off; so does one that ignores hyphens. Plain folding keeps it on.
TEST(EqualTextNoCase, DecisionFollowsTheLocalesComparison)
{
    struct Style {
        const char* name;
        bool (*equal)(const wchar_t*, const wchar_t*);
        bool on;
    };
    static auto fold = [](std::wstring s) {
        for (wchar_t& c : s)
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - 32);
        return s;
    };
    const Style styles[] = {
        {"plain folding", [](const wchar_t* a, const wchar_t* b) { return fold(a) == fold(b); }, true},
        {"Turkish",
         [](const wchar_t* a, const wchar_t* b) {
             auto turkish = [](std::wstring s) {
                 for (wchar_t& c : s)
                     c = c == L'i' ? L'\u0130' : c == L'I' ? L'\u0131' : c;
                 return fold(s);
             };
             return turkish(a) == turkish(b);
         },
         false},
        {"hyphens ignored",
         [](const wchar_t* a, const wchar_t* b) {
             auto strip = [](std::wstring s) {
                 s.erase(std::remove(s.begin(), s.end(), L'-'), s.end());
                 return fold(s);
             };
             return strip(a) == strip(b);
         },
         false},
    };
    for (const Style& style : styles) {
        SCOPED_TRACE(style.name);
        EXPECT_EQ(AsciiFoldingAgreesWith(style.equal), style.on);
    }
}

// Also runs in a process started with LC_ALL=tr_TR.UTF-8 (tests/CMakeLists.txt). Where the
// system then keeps I and i apart, the fast path must be off; Wine 8 pairs them even there.
TEST(EqualTextNoCase, TurkishUserLocale)
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    if (std::wstring(name) != L"tr-TR")
        GTEST_SKIP() << "user locale is " << Narrow(name) << ", not tr-TR";
    if (SystemEqual(L"I", L"i")) {
        EXPECT_TRUE(AsciiFoldingMatchesLocale());
        GTEST_SKIP() << "the system comparison pairs I and i in tr-TR too: nothing for the fast path to avoid";
    }
    EXPECT_FALSE(AsciiFoldingMatchesLocale());
    EXPECT_FALSE(StringBase<>(L"Istanbul") == StringBase<>(L"istanbul"));
}
