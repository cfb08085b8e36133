// The XT view of the network map (the file is read by platform/transport/ParsedNetworkMap.h):
// the XT directory endpoint of each machine ("xt-machine" lines), which machine is the local one
// and the time limits. Loaded for every service query from the map as last read, read again once the file changed, so that a test or the demo may
// rewrite the file while clients run. Lines of other kinds (the legacy library's) are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/transport/ParsedNetworkMap.h"

namespace qvvxtcor {

using XTMapMachine = transport::MapMachine;

class XTNetworkMap {
public:
    // The map of the file VELTO_NETWORK_MAP names; empty when the variable is unset or the file
    // cannot be read.
    static XTNetworkMap Load();
    static XTNetworkMap Parse(const std::string& utf8);

    // The machine a name reaches: its own entry, else, for "localhost", the host's network name
    // and the two configured machine names, the local machine's entry. Null when none.
    const XTMapMachine* Resolve(const std::wstring& name) const;

    std::vector<XTMapMachine> machines;
    std::wstring localMachine;
    std::vector<std::wstring> aliases;  // every user-machine-name and host-machine-name
    std::uint32_t timeoutMs = transport::ParsedNetworkMap::kDefaultTimeoutMs;
    std::uint32_t refreshMs = transport::ParsedNetworkMap::kDefaultRefreshMs;
    std::uint32_t retryMs = transport::ParsedNetworkMap::kDefaultRetryMs;

private:
    static XTNetworkMap From(transport::ParsedNetworkMap parsed);
};

}  // namespace qvvxtcor
