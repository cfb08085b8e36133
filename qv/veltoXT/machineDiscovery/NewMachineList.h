// Creates a machine list and refreshes it once.
//
//   qv::vks::RefPtr<IMachineList> list;
//   qv::vks::Status status;
//   NewMachineList(list, 1, classAdsTimeoutMs, 0, kQueryDetails, &status);  // first root listing
//   ...
//   list->Refresh(kQueryDetails, &status);                                 // later ones
#pragma once

#include <cstdint>

#include "qv/veltoXT/machineDiscovery/IMachineList.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

// out receives the list, or null when its first refresh failed (status then says why; a refresh
// that found only the local machine answers 0x8ABC5003, a failure). keepConnection keeps the
// class-ads connection open between refreshes; timeoutMs bounds each wait for its reply (0: no
// limit); reserved is ignored. Allocation failures and errors of the configuration file raise.
void NewMachineList(qv::vks::RefPtr<IMachineList>& out, std::uint8_t keepConnection, std::uint32_t timeoutMs,
                    std::uint8_t reserved, std::uint32_t queryFlags, qv::vks::Status* status);

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
