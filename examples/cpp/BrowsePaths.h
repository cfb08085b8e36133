// Browse paths formed from records, and the paths above a deep one. Header only, standard C++17.
//
// A record of the root carries a bare machine name and one of a machine a bare process name: the
// child's path is the parent, the record's separator and the name, quoted when it holds a
// character that ends a path component. Deeper records carry their full path as their name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace browsepaths {

// name in single quotes, inner quotes doubled, when it holds ".", "'", "\", "/", CR or LF.
inline std::wstring QuotedName(const std::wstring& name)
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

// The path of a record named name, with separator (its Separator field up to the first NUL), in
// the listing of parent.
inline std::wstring ChildPath(const std::wstring& parent, const std::wstring& name, const std::wstring& separator)
{
    if (name.size() >= 1 && name[0] == L'\\')
        return name;  // a full path
    if (parent == L"\\\\")
        return L"\\\\" + name;  // a machine: machine names are never quoted
    return parent + (separator.empty() ? std::wstring(L"\\") : separator) + QuotedName(name);
}

// The paths to browse, in order, before path itself, so that path is found among the records of
// the one before it: for \\host\proc\a\b they are \\host\proc and \\host\proc\a. Shallower paths
// need none. Components are split at each "\" outside single quotes.
inline std::vector<std::wstring> PathsAbove(const std::wstring& path)
{
    std::vector<std::wstring> above;
    if (path.compare(0, 2, L"\\\\") != 0)
        return above;
    bool quoted = false;
    int separators = 0;  // after the leading "\\": the first ends the machine, the second the process
    for (std::size_t i = 2; i < path.size(); ++i) {
        if (path[i] == L'\'')
            quoted = !quoted;  // a doubled quote flips twice
        else if (path[i] == L'\\' && !quoted && ++separators >= 2)
            above.push_back(path.substr(0, i));
    }
    return above;
}

}  // namespace browsepaths
