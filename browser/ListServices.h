// The machine listing: one record per service that the machine's service query found.
#pragma once

#include <cstdint>
#include <vector>

#include "browser/OwnedBrowseRecord.h"
#include "qv/vks/StringBase.h"

namespace skbrow {

// Waits for the service query of machine to answer, polling it whenever it has news and at least
// every 100 ms, for at most min(2 x classAdsTimeoutMs, 5000) / 100 periods of 100 ms (at least
// one), then appends to out a record per service: Name = the process, Separator "\",
// Number 0, Word1 0, Type from the service name. Answers the final status: 0x8ABC0009 when the
// query did not answer in time, 0x8ABC7002 without a socket manager, or the query's own.
std::int32_t ListServices(const qv::vks::StringBase<>& machine, std::uint32_t classAdsTimeoutMs,
                          std::vector<OwnedBrowseRecord>& out);

}  // namespace skbrow
