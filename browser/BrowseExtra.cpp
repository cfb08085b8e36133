#include "browser/BrowseExtra.h"

#include <cwchar>

#include "qv/vks/CompareTextNoCase.h"
#include "qv/vks/NumericCast.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/StringToInteger.h"
#include "qv/vks/exception/Exception.h"

namespace skbrow {

bool AppendBrowseExtraInt(const wchar_t* name, std::uint32_t value, wchar_t* buffer)
{
    if (name == nullptr || buffer == nullptr)
        return false;
    wchar_t* end = buffer + std::wcslen(buffer);
    if (end != buffer)
        *end++ = L',';
    const std::size_t nameLength = std::wcslen(name);
    std::wmemcpy(end, name, nameLength);
    end += nameLength;
    *end++ = L'=';
    // The digits are written backwards into a small buffer: no allocation for the root's
    // thousands of records.
    wchar_t digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *end++ = digits[--n];
    *end = L'\0';
    return true;
}

bool GetBrowseExtraInt(const wchar_t* name, std::uint32_t* value, const wchar_t* extra)
{
    if (name == nullptr || extra == nullptr)
        return false;
    const std::size_t length = std::wcslen(extra);
    const std::uint32_t nameLength = qv::vks::NumericCast<std::uint32_t>(std::wcslen(name));
    const wchar_t* found = nullptr;
    std::size_t foundLength = 0;
    std::size_t p = 0;
    while (p < length) {
        const wchar_t* eq = std::wcschr(extra + p, L'=');
        if (eq == nullptr)
            break;  // text after the last pair
        const std::size_t eqPos = static_cast<std::size_t>(eq - extra);
        const wchar_t* comma = std::wcschr(eq + 1, L',');
        const std::size_t pairEnd = comma ? static_cast<std::size_t>(comma - extra) : length;
        if (qv::vks::CompareTextNoCase(extra + p, qv::vks::NumericCast<std::uint32_t>(eqPos - p), name, nameLength) ==
            0) {
            found = eq + 1;
            // For "0=3,y=2000" and the name "y", eqPos is 5 and pairEnd is 10, which leaves 4
            // characters.
            foundLength = pairEnd - eqPos - 1;
            break;
        }
        if (comma == nullptr)
            break;
        p = pairEnd + 1;
    }
    // The search stops at the first matching name, so "y=,y=5" fails for "y" although a later pair
    // has a number.
    if (found == nullptr || foundLength == 0)
        return false;
    try {
        const qv::vks::StringBase<> text(found, qv::vks::NumericCast<std::uint32_t>(foundLength));
        *value = qv::vks::StringToInteger<std::uint32_t>(text, 10, false);
        return true;
    } catch (const qv::vks::exception::UnableToConvert&) {
        return false;
    }
}

}  // namespace skbrow
