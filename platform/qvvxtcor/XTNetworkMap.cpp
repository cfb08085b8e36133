#include "platform/qvvxtcor/XTNetworkMap.h"

#include "platform/qvvxtcor/XTText.h"

#include <utility>

namespace qvvxtcor {

XTNetworkMap XTNetworkMap::Load() { return From(transport::ParsedNetworkMap::Load()); }

XTNetworkMap XTNetworkMap::Parse(const std::string& utf8) { return From(transport::ParsedNetworkMap::Parse(utf8)); }

XTNetworkMap XTNetworkMap::From(transport::ParsedNetworkMap parsed)
{
    XTNetworkMap map;
    map.machines = std::move(parsed.xtMachines);
    map.localMachine = std::move(parsed.localMachine);
    map.aliases = std::move(parsed.userMachineNames);
    map.aliases.insert(map.aliases.end(), parsed.hostMachineNames.begin(), parsed.hostMachineNames.end());
    map.timeoutMs = parsed.timeoutMs;
    map.refreshMs = parsed.refreshMs;
    map.retryMs = parsed.retryMs;
    return map;
}

const XTMapMachine* XTNetworkMap::Resolve(const std::wstring& name) const
{
    return transport::ResolveMapMachine(machines, localMachine, aliases, name, &SameName, &HostNetworkName);
}

}  // namespace qvvxtcor
