// The XT view of the network map (docs/network-map.md): the XT directory endpoint of each machine
// ("xt-machine" lines), which machine is the local one and the time limits. Read from the file
// that VELTO_NETWORK_MAP names, afresh for every service query, so that a test or the demo may
// rewrite it while clients run. Lines of other kinds (the legacy library's) are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sksock/net/TcpSocket.h"

namespace qvvxtcor {

struct XTMapMachine {
    std::wstring name;
    sksock::net::Endpoint directory;
};

class XTNetworkMap {
public:
    // The map of the file the variable names; empty when the variable is unset or the file
    // cannot be read.
    static XTNetworkMap Load();
    static XTNetworkMap Parse(const std::string& utf8);

    // The machine a name reaches: its own entry, else, for "localhost", the host's network name
    // and the two configured machine names, the local machine's entry. Null when none.
    const XTMapMachine* Resolve(const std::wstring& name) const;

    std::vector<XTMapMachine> machines;
    std::wstring localMachine;
    std::vector<std::wstring> aliases;  // user-machine-name and host-machine-name
    std::uint32_t timeoutMs = 3000;
    std::uint32_t refreshMs = 2000;
    std::uint32_t retryMs = 1000;

private:
    const XTMapMachine* Find(const std::wstring& name) const;
};

}  // namespace qvvxtcor
