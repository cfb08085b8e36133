/*
 * Orders two texts without regard to case by cutting both at their NULs and comparing the pieces
 * pairwise until one pair differs or a text runs out. The wide and narrow overloads share one
 * template, and overload resolution on SystemCompare picks the matching system call. Pointer-only
 * overloads turn null into empty text and measure the length first.
 */
#include "qv/vks/CompareTextNoCase.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <windows.h>

namespace qv {
namespace vks {

namespace {

int SystemCompare(const wchar_t* a, int na, const wchar_t* b, int nb) noexcept
{
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, na, b, nb);
}

int SystemCompare(const char* a, int na, const char* b, int nb) noexcept
{
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, na, b, nb);
}

// Plain code unit order, used where the system gives no answer; it is case-sensitive, and a text
// that is a prefix of the other is the lesser.
template <class C>
int Ordinal(const C* a, uint32_t na, const C* b, uint32_t nb) noexcept
{
    const uint32_t n = na < nb ? na : nb;
    for (uint32_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

template <class C>
uint32_t StretchEnd(const C* text, uint32_t from, uint32_t length) noexcept
{
    while (from < length && text[from] != C(0))
        ++from;
    return from;
}

// For example, "a", NUL, "b" against "a": the first stretches are equal, the second text is then
// exhausted and the first is not, so the result is 1.
template <class C>
int CompareStretches(const C* a, uint32_t na, const C* b, uint32_t nb) noexcept
{
    // Identical texts are equal in any locale: spare the system call.
    if (na == nb && (na == 0 || std::memcmp(a, b, static_cast<size_t>(na) * sizeof(C)) == 0))
        return 0;
    uint32_t ia = 0;
    uint32_t ib = 0;
    for (;;) {
        const uint32_t ea = StretchEnd(a, ia, na);
        const uint32_t eb = StretchEnd(b, ib, nb);
        const uint32_t sa = ea - ia;
        const uint32_t sb = eb - ib;
        int result;
        if (sa > static_cast<uint32_t>(INT_MAX) || sb > static_cast<uint32_t>(INT_MAX)) {
            result = Ordinal(a + ia, sa, b + ib, sb);  // beyond what the system takes
        } else {
            // CompareStringW and CompareStringA return 0 on failure, which is none of the three
            // CSTR values and so falls through to Ordinal.
            const int r = SystemCompare(a + ia, static_cast<int>(sa), b + ib, static_cast<int>(sb));
            result = r == CSTR_LESS_THAN      ? -1
                     : r == CSTR_GREATER_THAN ? 1
                     : r == CSTR_EQUAL        ? 0
                                              : Ordinal(a + ia, sa, b + ib, sb);
        }
        if (result != 0)
            return result;
        const bool aDone = ea == na;
        const bool bDone = eb == nb;
        if (aDone || bDone)
            return aDone == bDone ? 0 : (aDone ? -1 : 1);
        // Both stand on a NUL: equal code units.
        ia = ea + 1;
        ib = eb + 1;
    }
}

}  // namespace

int CompareTextNoCase(const wchar_t* a, uint32_t lengthA, const wchar_t* b, uint32_t lengthB) noexcept
{
    return CompareStretches(a, lengthA, b, lengthB);
}

int CompareTextNoCase(const char* a, uint32_t lengthA, const char* b, uint32_t lengthB) noexcept
{
    return CompareStretches(a, lengthA, b, lengthB);
}

int CompareTextNoCase(const wchar_t* a, const wchar_t* b) noexcept
{
    const wchar_t* empty = L"";
    a = a ? a : empty;
    b = b ? b : empty;
    return CompareStretches(a, static_cast<uint32_t>(std::wcslen(a)), b, static_cast<uint32_t>(std::wcslen(b)));
}

int CompareTextNoCase(const char* a, const char* b) noexcept
{
    const char* empty = "";
    a = a ? a : empty;
    b = b ? b : empty;
    return CompareStretches(a, static_cast<uint32_t>(std::strlen(a)), b, static_cast<uint32_t>(std::strlen(b)));
}

}  // namespace vks
}  // namespace qv
