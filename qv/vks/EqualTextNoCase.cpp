/*
 * Decides case-insensitive equality by ASCII folding where that is known to match the user's
 * locale, and by CompareTextNoCase otherwise. A one-time probe compares folding with the system's
 * answers on the letters and a table of pairs. Each call then tries the folding path, which
 * declines when the probe failed or a character lies outside printable ASCII.
 */
#include "qv/vks/EqualTextNoCase.h"

#include <windows.h>

#include "qv/vks/CompareTextNoCase.h"

namespace qv {
namespace vks {

namespace {

inline bool Printable(wchar_t c) noexcept { return c >= 0x20 && c <= 0x7E; }

// Lower and upper case ASCII letters lie 32 apart: "a" is 97 and "A" is 65.
inline wchar_t Fold(wchar_t c) noexcept { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

// 1 equal, 0 different, -1 not decidable by folding (a character outside printable ASCII).
int AsciiEqual(const wchar_t* a, uint32_t na, const wchar_t* b, uint32_t nb) noexcept
{
    const uint32_t n = na < nb ? na : nb;
    int result = na == nb ? 1 : 0;
    // A mismatch does not end the loop, because a later unprintable character must still turn the
    // answer into -1.
    for (uint32_t i = 0; i < n; ++i) {
        if (!Printable(a[i]) || !Printable(b[i]))
            return -1;
        if (Fold(a[i]) != Fold(b[i]))
            result = 0;
    }
    // The longer text's tail must be printable too: the system may ignore some characters.
    for (uint32_t i = n; i < na; ++i)
        if (!Printable(a[i]))
            return -1;
    for (uint32_t i = n; i < nb; ++i)
        if (!Printable(b[i]))
            return -1;
    return result;
}

bool SystemEqual(const wchar_t* a, const wchar_t* b) noexcept
{
    // Length -1 makes the system measure each text up to its NUL; a failed call returns 0 and so
    // counts as unequal.
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1) == CSTR_EQUAL;
}

}  // namespace

bool AsciiFoldingAgreesWith(bool (*equal)(const wchar_t* a, const wchar_t* b)) noexcept
{
    for (wchar_t upper = L'A'; upper <= L'Z'; ++upper) {
        const wchar_t u[2] = {upper, 0};
        const wchar_t l[2] = {static_cast<wchar_t>(upper + 32), 0};
        if (!equal(u, l))
            return false;
    }
    // Names the product compares, and pairs where a locale might not follow plain folding
    // (ignored punctuation, digraphs, the dotted and dotless i).
    static const wchar_t* const kPairs[][2] = {
        {L"PROCESS", L"process"},
        {L"ZEZIRIVADI_BROWSER", L"zezirivadi_browser"},
        {L"VeltoClassifieds", L"VELTOCLASSIFIEDS"},
        {L"Line7-Press", L"line7press"},
        {L"co-op", L"coop"},
        {L"it's", L"its"},
        {L"a b", L"ab"},
        {L"ij", L"IJ"},
        {L"dz", L"DZ"},
        {L"ll", L"LL"},
        {L"ch", L"CH"},
        {L"aa", L"AA"},
        {L"Istanbul", L"istanbul"},
        {L"I", L"i"},
        {L"\\\\host", L"\\\\HOST"},
        {L"a_1", L"A_1"},
        {L"abc", L"abd"},
    };
    for (const auto& pair : kPairs) {
        const int folded = AsciiEqual(pair[0], static_cast<uint32_t>(wcslen(pair[0])), pair[1],
                                      static_cast<uint32_t>(wcslen(pair[1])));
        // Pairs expected to differ are checked too: "co-op" and "coop" have different lengths, so
        // folding gives 0 and the locale must also call them unequal.
        if ((folded == 1) != equal(pair[0], pair[1]))
            return false;
    }
    return true;
}

bool AsciiFoldingMatchesLocale() noexcept
{
    // Initialised once, even with several threads calling; a later change of the user's locale is
    // not noticed.
    static const bool matches = AsciiFoldingAgreesWith(&SystemEqual);
    return matches;
}

bool TryAsciiEqualNoCase(const wchar_t* a, uint32_t lengthA, const wchar_t* b, uint32_t lengthB, bool& equal) noexcept
{
    if (!AsciiFoldingMatchesLocale())
        return false;
    const int folded = AsciiEqual(a, lengthA, b, lengthB);
    if (folded < 0)
        return false;
    // Written only when folding decided, so a false return leaves equal untouched.
    equal = folded == 1;
    return true;
}

bool EqualTextNoCase(const wchar_t* a, uint32_t lengthA, const wchar_t* b, uint32_t lengthB) noexcept
{
    bool equal = false;
    if (TryAsciiEqualNoCase(a, lengthA, b, lengthB, equal))
        return equal;
    return CompareTextNoCase(a, lengthA, b, lengthB) == 0;
}

}  // namespace vks
}  // namespace qv
