// SKSOCK.dll's view of the network map (platform/transport/ParsedNetworkMap.h reads the file):
// which directory endpoint serves which machine name ("machine" lines), which machine is the local
// one, the master servers and the names the machine-name exports answer. Loaded for every
// lookup from the map as last read, read again once the file changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/transport/ParsedNetworkMap.h"

namespace sksock {

using transport::MapMachine;

class NetworkMap {
public:
    static constexpr std::uint32_t kDefaultTimeoutMs = transport::ParsedNetworkMap::kDefaultTimeoutMs;
    static constexpr std::uint32_t kDefaultRefreshMs = transport::ParsedNetworkMap::kDefaultRefreshMs;
    static constexpr std::uint32_t kDefaultRetryMs = transport::ParsedNetworkMap::kDefaultRetryMs;

    // The map of the file VELTO_NETWORK_MAP names; an empty map when the variable is unset or the
    // file cannot be read.
    static NetworkMap Load();
    // Lines that do not parse are skipped.
    static NetworkMap Parse(const std::string& utf8);

    // The machine a name reaches: its own entry (names compared ignoring case), else, for
    // "localhost", the host's network name and the two configured machine names, the local
    // machine's entry. Null when the name reaches no machine.
    const MapMachine* Resolve(const std::wstring& name) const;

    std::vector<MapMachine> machines;
    std::wstring localMachine;
    std::vector<std::wstring> masterServers;
    // The last line of each kind counts.
    bool hasUserMachineName = false;
    std::wstring userMachineName;
    bool hasHostMachineName = false;
    std::wstring hostMachineName;
    // Bound on each step that waits for a peer: directory query, connect, handshake.
    std::uint32_t timeoutMs = kDefaultTimeoutMs;
    // Age after which a service query that answered asks its directory again.
    std::uint32_t refreshMs = kDefaultRefreshMs;
    // Wait after a failed service query before it asks again.
    std::uint32_t retryMs = kDefaultRetryMs;

private:
    static NetworkMap From(transport::ParsedNetworkMap parsed);
};

}  // namespace sksock
