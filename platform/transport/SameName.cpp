#include <windows.h>

#include "platform/transport/SameName.h"

#include "platform/transport/Utf8Conversion.h"

#include <climits>

namespace transport {

bool SameName(const std::wstring& a, const std::wstring& b)
{
    // Ordinal case folding maps one UTF-16 unit to one, so names of other lengths never match.
    if (a.size() != b.size() || a.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool SameUtf8Name(const std::string& a, const std::string& b)
{
    std::wstring wideA, wideB;
    if (!Utf8ToWide(a, wideA) || !Utf8ToWide(b, wideB))
        return a == b;
    return SameName(wideA, wideB);
}

}  // namespace transport
