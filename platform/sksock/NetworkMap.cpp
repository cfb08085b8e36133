#include "platform/sksock/NetworkMap.h"

#include "platform/sksock/Text.h"

#include <utility>

namespace sksock {

NetworkMap NetworkMap::Load() { return From(transport::ParsedNetworkMap::Load()); }

NetworkMap NetworkMap::Parse(const std::string& utf8) { return From(transport::ParsedNetworkMap::Parse(utf8)); }

NetworkMap NetworkMap::From(transport::ParsedNetworkMap parsed)
{
    NetworkMap map;
    map.machines = std::move(parsed.machines);
    map.localMachine = std::move(parsed.localMachine);
    map.masterServers = std::move(parsed.masterServers);
    map.hasUserMachineName = !parsed.userMachineNames.empty();
    if (map.hasUserMachineName)
        map.userMachineName = std::move(parsed.userMachineNames.back());
    map.hasHostMachineName = !parsed.hostMachineNames.empty();
    if (map.hasHostMachineName)
        map.hostMachineName = std::move(parsed.hostMachineNames.back());
    map.timeoutMs = parsed.timeoutMs;
    map.refreshMs = parsed.refreshMs;
    map.retryMs = parsed.retryMs;
    return map;
}

const MapMachine* NetworkMap::Resolve(const std::wstring& name) const
{
    std::vector<std::wstring> aliases;
    if (hasUserMachineName)
        aliases.push_back(userMachineName);
    if (hasHostMachineName)
        aliases.push_back(hostMachineName);
    return transport::ResolveMapMachine(machines, localMachine, aliases, name, &SameName, &HostNetworkName);
}

}  // namespace sksock
