// The listings of one service, found by browse path without case. A path that names the
// machine differently ("\\localhost\Mixer" for "\\CONTROL-ROOM\Mixer") finds the listing of
// the same path below the machine when no listing has the path itself.
//
// Listings are copy-on-write: a reader takes a shared reference to the listing as it stands and
// encodes it without any lock, while a change builds a new listing and swaps it in. Safe to use
// from any thread: the service's connection threads read while the node's commands change.
#pragma once

#include "simnet/Plant.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simnet {

class ListingTable {
public:
    using Shared = std::shared_ptr<const Listing>;

    // Adds a listing or replaces the one of the same path.
    void Set(const Listing& listing);
    // Null when neither the path nor its part below the machine has a listing.
    Shared Find(const std::wstring& path) const;
    // Replaces the listing of exactly `path` (no other machine name) by what `change` makes of a
    // copy of it. Without one, `change` gets a new listing of that path answered with `newReplyType`,
    // or, when newReplyType is 0, std::out_of_range is thrown. An exception from `change` leaves
    // the table as it was. `change` runs under the table's lock and must not call back into it.
    void Change(const std::wstring& path, std::uint8_t newReplyType, const std::function<void(Listing&)>& change);

private:
    void SetLocked(Shared listing);

    mutable std::mutex mutex_;                     // guards both maps; a leaf lock
    std::map<std::wstring, Shared> byPath_;        // folded path -> listing
    std::map<std::wstring, std::wstring> byTail_;  // folded path below the machine -> folded path
};

// The part of "\\machine\rest" from the backslash after the machine; the path itself otherwise.
std::wstring PathBelowMachine(const std::wstring& path);

}  // namespace simnet
