#include "tools/velto-explorer/model/ChildPath.h"

#include "examples/cpp/BrowsePaths.h"

namespace explorer {

std::wstring ChildPath(const std::wstring& parent, const RecordRow& row)
{
    if (!row.name.empty() && row.name[0] == L'\\')
        return std::wstring(row.name);
    const bool root = parent == L"\\\\";
    std::wstring path = root ? std::wstring() : parent;
    path += row.separator;
    path += root ? std::wstring(row.name)
                 : browsepaths::QuotedName(std::wstring(row.name));  // machine names are never quoted
    return path;
}

bool BrowsableType(std::uint16_t type)
{
    return type == BrowseTypeMachine || type == BrowseTypeProcessManager ||
           (type >= BrowseTypeProcessManagerEntry && type <= BrowseTypeItemBrowserLast);
}

}  // namespace explorer
