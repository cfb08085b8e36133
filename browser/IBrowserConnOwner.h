// What a BrowserConn reports to the browser that owns it, besides the outcomes its requests
// return: the records of list replies, change notices, and its own lifetime.
//
// Threads: AppendRecords, ReserveRecords and OnServiceChanged are called from the connection's receive callback,
// on a protocol library thread, with no lock of the connection held. ReleaseConnRef is called by
// whichever thread drops the connection's last reference, and may destroy the owner.
#pragma once

#include "browser/OwnedBrowseRecord.h"

#include <cstdint>
#include <vector>

namespace skbrow {

class IBrowserConnOwner {
public:
    // Every connection holds one reference from its construction to its destruction.
    virtual void AddConnRef() noexcept = 0;
    virtual void ReleaseConnRef() noexcept = 0;
    // Records of a list reply, in order, appended at the end of the owner's list under one taking
    // of its lock. All or none: each is moved out of recs, or, when memory runs out, none is
    // appended, recs keeps them all and std::bad_alloc is raised.
    virtual void AppendRecords(std::vector<OwnedBrowseRecord>& recs) = 0;
    // A list reply announces count records: room for them, so that appending does not regrow the
    // list one doubling at a time. Never fails; a reservation that cannot be made is left to the
    // appends.
    virtual void ReserveRecords(std::uint32_t count) noexcept = 0;
    // A service announced a change.
    virtual void OnServiceChanged() = 0;

protected:
    ~IBrowserConnOwner() = default;
};

}  // namespace skbrow
