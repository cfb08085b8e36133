/*
 * Runs the default plant on a simulated node for as long as a PlantNetwork lives, and points the
 * process at it through a settings file, a map file and an environment variable. Construct it
 * before the first browser, which reads those settings.
 */
#include "tests/explorer/PlantNetwork.h"

#include <windows.h>

#include <fstream>
#include <stdexcept>

#include "simnet/DefaultPlant.h"

namespace explorer_test {
namespace {

// Read once per process by the first browser: a silent process manager gives up after 2 s.
void WriteSettings()
{
    char folder[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    // Binary mode keeps each \r\n as written; text mode would turn it into \r\r\n.
    std::ofstream ini(std::string(folder) + "\\velto.ini", std::ios::binary | std::ios::trunc);
    ini << "[VeltoSockets]\r\nProcManTimeoutSeconds=2\r\nCtrlEnvTimeoutSeconds=2\r\nClassAdsTimeoutSeconds=1\r\n";
}

}  // namespace

PlantNetwork::PlantNetwork()
{
    WriteSettings();
    services_ = std::make_unique<simnet::PlantServices>(simnet::InstallPlant(node_, simnet::DefaultPlant()));
    node_.Start();
    wchar_t dir[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, dir);
    // The process id keeps test processes that run side by side off each other's map.
    mapPath_ = std::wstring(dir) + L"explorer-plant-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    services_->Map().Write(std::string(mapPath_.begin(), mapPath_.end()));
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", mapPath_.c_str());
}

PlantNetwork::~PlantNetwork()
{
    node_.Stop();
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", nullptr);
    DeleteFileW(mapPath_.c_str());
}

simnet::Listing PlantNetwork::MixerListing(const std::wstring& path)
{
    for (const simnet::PlantMachine& m : simnet::DefaultPlant().machines)
        for (const simnet::PlantProcess& p : m.processes)
            if (p.name == L"Mixer")
                for (const simnet::Listing& l : p.listings)
                    if (l.path == path)
                        return l;
    // An unknown path throws, so a mistyped one can't pass for an empty listing.
    throw std::out_of_range("no such listing in the default plant");
}

}  // namespace explorer_test
