/*
 * Puts reference-counted text into a VarData and converts it to a number.
 */
#include "platform/qvvxtcor/XTStringValue.h"

#include <cwchar>

namespace qvvxtcor {

void XTStringValue::Store(qv::vks::VarData& value, std::wstring text)
{
    // Allocated first, so a failed allocation leaves the old value as it was.
    XTStringValue* object = new XTStringValue(std::move(text));
    value.release();
    value.type = qv::vks::VarData::kStringType;
    value.payload.object = object;
}

void XTStringValue::Release()
{
    if (--refs_ == 0)
        delete this;
}

double XTStringValue::ToNumber()
{
    wchar_t* end = nullptr;
    double v = std::wcstod(text_.c_str(), &end);
    // The whole text must parse: "12.5" gives 12.5, "12x" gives 0.
    return end != nullptr && *end == L'\0' && !text_.empty() ? v : 0.0;
}

}  // namespace qvvxtcor
