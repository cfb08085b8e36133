// The network map: which directory endpoint serves which machine name, which machine is the local
// one, the master servers and the names the machine-name exports answer. Read from the UTF-8 file
// that the environment variable VELTO_NETWORK_MAP names (format: docs/network-map.md), afresh
// for every lookup, so a test or the demo may rewrite it while the process runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sksock/net/TcpSocket.h"

namespace sksock {

struct MapMachine {
    std::wstring name;
    net::Endpoint directory;
};

class NetworkMap {
public:
    static constexpr const wchar_t* kVariable = L"VELTO_NETWORK_MAP";
    static constexpr std::uint32_t kDefaultTimeoutMs = 3000;
    static constexpr std::uint32_t kDefaultRefreshMs = 2000;
    static constexpr std::uint32_t kDefaultRetryMs = 1000;

    // The map of the file the variable names; an empty map when the variable is unset or the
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
    const MapMachine* Find(const std::wstring& name) const;
};

}  // namespace sksock
