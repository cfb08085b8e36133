// Releases a variant's object and converts its value to a number, an integer or a string. Integer
// conversion builds on the numeric one, which picks the payload member by type code and asks the
// held object for the remaining types. String conversion accepts a single type and raises for
// others.
#define QV_SOURCE "qv\\vks\\VarData"
#include "qv/vks/VarData.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

#include <cmath>

namespace qv {
namespace vks {

void VarData::release() noexcept
{
    if (HoldsObject() && payload.object) {
        IVarDataObject* object = payload.object;
        // Cleared before the call, so a second release, even one made during Release, finds null
        // and does nothing.
        payload.object = nullptr;
        object->Release();
    }
}

double VarData::toNumber() const noexcept
{
    switch (TypeCode()) {
    case 0:
    case 1:
    case 8:
    case 11:
    case 13:
        return 0.0;
    case 2:
        return payload.bytes[0] != 0 ? 1.0 : 0.0;
    case 3:
        return payload.number;
    case 4:
        return static_cast<double>(payload.unsignedInteger) / 8.64e13;
    case 17:
        return static_cast<double>(payload.unsignedInteger);
    default:
        if (HoldsObject() && payload.object)
            return payload.object->ToNumber();
        return 0.0;
    }
}

int64_t VarData::toInteger() const noexcept
{
    const double number = toNumber();
    // NaN and out-of-range values are handled first because casting them to int64_t is undefined.
    // The final cast truncates toward zero: -2.7 gives -2.
    if (std::isnan(number))
        return 0;
    // 2^63 is exact in a double; anything at or beyond it saturates.
    if (number >= 9223372036854775808.0)
        return INT64_MAX;
    if (number <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(number);
}

StringBase<> VarData::toString() const
{
    if (type != kStringType)
        throw exception::TypeErrorException();
    if (!payload.object)
        return StringBase<>();
    const wchar_t* text = payload.object->GetText();
    const uint32_t length = payload.object->GetTextLength();
    return text ? StringBase<>(text, length) : StringBase<>();
}

}  // namespace vks
}  // namespace qv
