#include "tools/velto-explorer/model/ChildPath.h"

namespace explorer {
namespace {

std::wstring QuotedIfNeeded(std::wstring_view name)
{
    if (name.empty() || name.find_first_of(L".'\\/\r\n") == std::wstring_view::npos)
        return std::wstring(name);
    std::wstring out = L"'";
    for (wchar_t c : name) {
        out += c;
        if (c == L'\'')
            out += c;
    }
    return out + L"'";
}

}  // namespace

std::wstring ChildPath(const std::wstring& parent, const RecordRow& row)
{
    if (!row.name.empty() && row.name[0] == L'\\')
        return std::wstring(row.name);
    const bool root = parent == L"\\\\";
    std::wstring path = root ? std::wstring() : parent;
    path += row.separator;
    path += root ? std::wstring(row.name) : QuotedIfNeeded(row.name);  // machine names are never quoted
    return path;
}

bool BrowsableType(std::uint16_t type)
{
    return type == BrowseTypeMachine || type == BrowseTypeProcessManager ||
           (type >= BrowseTypeProcessManagerEntry && type <= BrowseTypeItemBrowserLast);
}

}  // namespace explorer
