/*
 * Gives a test its own map file and points the process environment at it.
 */
#include "simnet/ScopedNetworkMap.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace simnet {

ScopedNetworkMap::ScopedNetworkMap()
{
    static std::atomic<unsigned> counter{0};
    char folder[MAX_PATH + 1] = {};
    if (GetTempPathA(MAX_PATH, folder) == 0)
        throw std::runtime_error("no temporary folder");
    // Process id and counter keep names apart: process 42 gets network-map-42-0.txt, then
    // network-map-42-1.txt.
    path_ = std::string(folder) + "network-map-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(counter++) + ".txt";
}

ScopedNetworkMap::~ScopedNetworkMap()
{
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", nullptr);
    std::remove(path_.c_str());
}

void ScopedNetworkMap::Publish(const NetworkMapFile& map)
{
    // Written first, so the variable is not set if Write throws.
    map.Write(path_);
    const std::wstring widePath(path_.begin(), path_.end());
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", widePath.c_str());
}

}  // namespace simnet
