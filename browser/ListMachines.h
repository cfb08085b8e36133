// The root listing: one record per machine of the browser's machine list.
#pragma once

#include <cstdint>
#include <vector>

#include "browser/OwnedBrowseRecord.h"
#include "qv/veltoXT/machineDiscovery/IMachineList.h"
#include "qv/vks/RefPtr.h"

namespace skbrow {

// Creates list on first use (kept only when its first refresh works, so that the next root
// listing tries again), else refreshes it; then appends to out a record per machine: Name,
// Separator "\\", Number 0, Word1 0, Type 1 and Extra "0=<flags>". A failure of the list gives
// no records; the root never answers it.
void ListMachines(qv::vks::RefPtr<qv::veltoXT::machineDiscovery::IMachineList>& list, std::uint32_t classAdsTimeoutMs,
                  std::vector<OwnedBrowseRecord>& out);

}  // namespace skbrow
