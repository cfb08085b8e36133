// The browser's time-outs, read once per process from the section "VeltoSockets" of velto.ini:
// "ProcManTimeoutSeconds", "CtrlEnvTimeoutSeconds" and "ClassAdsTimeoutSeconds" (5 each when
// missing). The class-ads wait grows with the number of other master servers n:
// seconds x (n x 1000 + 1000) ms.
#pragma once

#include <cstdint>

namespace skbrow {

struct BrowseTimeouts {
    std::uint32_t procManMs = 5000;
    std::uint32_t ctrlEnvMs = 5000;
    std::uint32_t classAdsMs = 5000;
};

// Read on the first call of the process; later calls (from any thread, also at the same time
// as the first) answer the same values.
const BrowseTimeouts& GetBrowseTimeouts();

// The reading itself, for a given INI file and master-server count (u32 arithmetic).
BrowseTimeouts ReadBrowseTimeouts(const char* iniPath, std::uint32_t masterServers);

// Master servers the legacy library names, other than the local machine, without repeats
// (case ignored); 0 when the local machine's name cannot be had.
std::uint32_t CountMasterServers();

}  // namespace skbrow
