#include "simnet/ListingTable.h"

#include "simnet/FoldCase.h"

#include <stdexcept>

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

void ListingTable::SetLocked(Shared listing)
{
    const std::wstring key = FoldCase(listing->path);
    byPath_[key] = std::move(listing);
    const std::wstring tail = PathBelowMachine(key);
    if (!tail.empty())
        byTail_.emplace(tail, key);  // the first listing of a tail keeps it
}

void ListingTable::Set(const Listing& listing)
{
    Shared shared = std::make_shared<const Listing>(listing);
    std::lock_guard<std::mutex> guard(mutex_);
    SetLocked(std::move(shared));
}

ListingTable::Shared ListingTable::Find(const std::wstring& path) const
{
    const std::wstring key = FoldCase(path);
    const std::wstring tail = PathBelowMachine(key);
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = byPath_.find(key);
    if (it != byPath_.end())
        return it->second;
    if (tail.empty())
        return nullptr;
    auto t = byTail_.find(tail);
    return t == byTail_.end() ? nullptr : byPath_.at(t->second);
}

void ListingTable::Change(const std::wstring& path, std::uint8_t newReplyType,
                          const std::function<void(Listing&)>& change)
{
    const std::wstring key = FoldCase(path);
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = byPath_.find(key);
    Listing next;
    if (it != byPath_.end()) {
        next = *it->second;
    } else if (newReplyType != 0) {
        next.path = path;
        next.replyType = newReplyType;
    } else {
        throw std::out_of_range("no listing of that path");
    }
    change(next);
    SetLocked(std::make_shared<const Listing>(std::move(next)));
}

}  // namespace simnet
