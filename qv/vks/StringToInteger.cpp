// Parses wide or narrow text into an unsigned integer of 8, 16 or 32 bits. Both public overloads
// pass their string's character range to one shared routine, which handles blanks, sign, prefix
// and digits in that order. Every failure leaves by the same exception, so a returned value has
// passed the range check for its type.
#define QV_SOURCE "qv\\vks\\StringToInteger"
#include "qv/vks/StringToInteger.h"

#include <limits>
#include <locale>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

namespace qv {
namespace vks {

namespace {

[[noreturn]] void RaiseUnableToConvert() { QV_RAISE(exception::UnableToConvert()); }

template <class T, class C>
T Convert(const C* p, const C* end, uint32_t radix, bool strict)
{
    if (radix < 2 || radix > 36)
        RaiseUnableToConvert();
    // A default-constructed locale is a copy of the global one, so a change of the global locale
    // affects later calls.
    const std::locale locale;
    const std::ctype<C>& ct = std::use_facet<std::ctype<C>>(locale);
    if (!strict) {
        while (p != end && ct.is(std::ctype_base::space | std::ctype_base::blank, *p))
            ++p;
    }
    bool negative = false;
    if (p != end && (*p == ct.widen('-') || *p == ct.widen('+'))) {
        negative = *p == ct.widen('-');
        ++p;
    }
    // Three characters are needed, so a bare "0x" keeps its 0 as a digit and then stops at the x:
    // 0 when lenient, an exception when strict.
    if (radix == 16 && end - p >= 3 && *p == ct.widen('0') && ct.toupper(p[1]) == ct.widen('X'))
        p += 2;
    if (p == end) {
        if (strict)
            RaiseUnableToConvert();
        return 0;
    }
    const uint64_t max = std::numeric_limits<T>::max();
    uint64_t value = 0;
    for (; p != end; ++p) {
        const C c = *p;
        if (!ct.is(std::ctype_base::alnum, c))
            break;
        uint64_t digit;
        // Letters continue after the digits: 'A' is 65, less 55 gives 10, and 'Z' gives 35.
        if (ct.is(std::ctype_base::digit, c))
            digit = static_cast<uint64_t>(ct.narrow(c, 0) - '0');
        else
            digit = static_cast<uint64_t>(static_cast<uint32_t>(ct.toupper(c))) - 55;
        if (digit >= radix)
            break;
        // The previous value is at most 32 bits wide and the radix at most 36, so this cannot
        // overflow 64 bits. For uint8_t, "300" passes 3 and 30, then raises at 300.
        value = value * radix + digit;
        if (value > max)
            RaiseUnableToConvert();
    }
    if (p != end && strict)
        RaiseUnableToConvert();
    T result = static_cast<T>(value);
    // Negation wraps: "-1" as uint8_t gives 255. In other radixes the sign is consumed without
    // effect.
    if (negative && radix == 10)
        result = static_cast<T>(0u - static_cast<uint32_t>(result));
    return result;
}

}  // namespace

template <class T>
T StringToInteger(const StringBase<>& text, uint32_t radix, bool strict)
{
    return Convert<T>(text.begin(), text.end(), radix, strict);
}

template <class T>
T StringToInteger(const NarrowString& text, uint32_t radix, bool strict)
{
    return Convert<T>(text.begin(), text.end(), radix, strict);
}

template uint8_t StringToInteger<uint8_t>(const StringBase<>&, uint32_t, bool);
template uint16_t StringToInteger<uint16_t>(const StringBase<>&, uint32_t, bool);
template uint32_t StringToInteger<uint32_t>(const StringBase<>&, uint32_t, bool);
template uint8_t StringToInteger<uint8_t>(const NarrowString&, uint32_t, bool);
template uint16_t StringToInteger<uint16_t>(const NarrowString&, uint32_t, bool);
template uint32_t StringToInteger<uint32_t>(const NarrowString&, uint32_t, bool);

}  // namespace vks
}  // namespace qv
