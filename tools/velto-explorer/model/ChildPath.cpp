#include "tools/velto-explorer/model/ChildPath.h"

namespace explorer {
namespace {

std::wstring QuotedIfNeeded(const std::wstring& name)
{
    if (name.empty() || name.find_first_of(L".'\\/\r\n") == std::wstring::npos)
        return name;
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
        return row.name;
    if (parent == L"\\\\")
        return row.separator + row.name;  // machine names are never quoted
    return parent + row.separator + QuotedIfNeeded(row.name);
}

bool BrowsableType(std::uint16_t type)
{
    return type == BrowseTypeMachine || type == BrowseTypeProcessManager ||
           (type >= BrowseTypeProcessManagerEntry && type <= BrowseTypeItemBrowserLast);
}

}  // namespace explorer
