#include "browser/NewBrowseString.h"

#include <oleauto.h>

#include <new>

namespace skbrow {

BSTR NewBrowseString(const qv::vks::StringBase<>& s)
{
    BSTR b = SysAllocStringLen(s.c_str(), s.length());
    if (b == nullptr)
        throw std::bad_alloc();
    return b;
}

BSTR NewBrowseString(const wchar_t* text)
{
    BSTR b = SysAllocString(text);
    if (b == nullptr)
        throw std::bad_alloc();
    return b;
}

}  // namespace skbrow
