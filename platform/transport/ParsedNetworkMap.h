// The network map file as both protocol libraries read it (format: docs/network-map.md): every
// line kind of either library, taken from the UTF-8 file that the environment variable
// VELTO_NETWORK_MAP names. SKSOCK.dll (NetworkMap) and qvvxtcor.dll (XTNetworkMap) each keep the
// lines they use. Read again whenever the file changed (NetworkMapCache.h), so a test or the demo
// may rewrite the file while the process runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/transport/TcpSocket.h"

namespace transport {

struct MapMachine {
    std::wstring name;
    Endpoint directory;
};

struct ParsedNetworkMap {
    static constexpr const wchar_t* kVariable = L"VELTO_NETWORK_MAP";
    static constexpr std::uint32_t kDefaultTimeoutMs = 3000;
    static constexpr std::uint32_t kDefaultRefreshMs = 2000;
    static constexpr std::uint32_t kDefaultRetryMs = 1000;

    // The map of the file the variable names (NetworkMapCache.h); an empty map when the variable
    // is unset or the file cannot be read.
    static ParsedNetworkMap Load();
    // Lines that do not parse are skipped.
    static ParsedNetworkMap Parse(const std::string& utf8);

    std::vector<MapMachine> machines;    // "machine": legacy service directories
    std::vector<MapMachine> xtMachines;  // "xt-machine": XT directories
    std::wstring localMachine;           // the last "local" line
    std::vector<std::wstring> masterServers;
    // Every "user-machine-name" and "host-machine-name" line, in file order.
    std::vector<std::wstring> userMachineNames;
    std::vector<std::wstring> hostMachineNames;
    // Bound on each step that waits for a peer: directory query, connect, handshake.
    std::uint32_t timeoutMs = kDefaultTimeoutMs;
    // Age after which a service query that answered asks its directory again.
    std::uint32_t refreshMs = kDefaultRefreshMs;
    // Wait after a failed service query before it asks again.
    std::uint32_t retryMs = kDefaultRetryMs;
};

// The machine a name reaches among machines: its own entry, else, for "localhost", the host's
// network name and the aliases (the configured machine names), the entry of localMachine. Null
// when the name reaches none. Names are compared by sameName; hostName is asked only when no
// other name matched. Each library passes its own comparison and host name.
const MapMachine* ResolveMapMachine(const std::vector<MapMachine>& machines, const std::wstring& localMachine,
                                    const std::vector<std::wstring>& aliases, const std::wstring& name,
                                    bool (*sameName)(const std::wstring&, const std::wstring&),
                                    std::wstring (*hostName)());

}  // namespace transport
