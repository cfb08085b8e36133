/*
 * Keeps listings under their folded path, with a second index from the path below the machine to
 * that key, which Find uses only when the full path has no match.
 */
#include "simnet/ListingTable.h"

#include "simnet/FoldCase.h"

namespace simnet {

std::wstring PathBelowMachine(const std::wstring& path)
{
    if (path.size() < 2 || path[0] != L'\\' || path[1] != L'\\')
        return path;
    // The search starts after the two leading backslashes: \\pc\mixer gives \mixer, and \\pc gives
    // an empty string.
    const std::size_t slash = path.find(L'\\', 2);
    return slash == std::wstring::npos ? std::wstring() : path.substr(slash);
}

void ListingTable::Set(const Listing& listing)
{
    const std::wstring key = FoldCase(listing.path);
    byPath_[key] = listing;
    const std::wstring tail = PathBelowMachine(key);
    if (!tail.empty())
        byTail_.emplace(tail, key);  // the first listing of a tail keeps it
}

const Listing* ListingTable::Find(const std::wstring& path) const
{
    const std::wstring key = FoldCase(path);
    auto it = byPath_.find(key);
    if (it != byPath_.end())
        return &it->second;
    const std::wstring tail = PathBelowMachine(key);
    if (tail.empty())
        return nullptr;
    auto t = byTail_.find(tail);
    // Listings are never removed, so at always finds the key.
    return t == byTail_.end() ? nullptr : &byPath_.at(t->second);
}

}  // namespace simnet
