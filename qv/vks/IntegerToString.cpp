// Fills a buffer from its end, lowest digit first: 255 in radix 16 gives "F", then "F" before it.
// Radix 2 needs at most 32 digits, and the do-while gives 0 its single "0".
#define QV_SOURCE "qv\\vks\\IntegerToString"
#include "qv/vks/IntegerToString.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

namespace qv {
namespace vks {

StringBase<> IntegerToString(uint32_t value, uint32_t radix)
{
    if (radix < 2 || radix > 36)
        QV_RAISE(exception::UnableToConvert());
    static const wchar_t digits[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    wchar_t text[32];
    uint32_t first = 32;
    do {
        text[--first] = digits[value % radix];
        value /= radix;
    } while (value != 0 && first != 0);
    return StringBase<>(text + first, 32 - first);
}

}  // namespace vks
}  // namespace qv
