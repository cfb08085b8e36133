// The listings of one service, found by browse path without case. A path that names the
// machine differently ("\\localhost\Mixer" for "\\CONTROL-ROOM\Mixer") finds the listing of
// the same path below the machine when no listing has the path itself.
#pragma once

#include "simnet/Plant.h"

#include <map>
#include <string>
#include <vector>

namespace simnet {

class ListingTable {
public:
    // Adds a listing or replaces the one of the same path.
    void Set(const Listing& listing);
    // Null when neither the path nor its part below the machine has a listing.
    const Listing* Find(const std::wstring& path) const;

private:
    std::map<std::wstring, Listing> byPath_;       // folded path -> listing
    std::map<std::wstring, std::wstring> byTail_;  // folded path below the machine -> folded path
};

// The part of "\\machine\rest" from the backslash after the machine; the path itself otherwise.
std::wstring PathBelowMachine(const std::wstring& path);

}  // namespace simnet
