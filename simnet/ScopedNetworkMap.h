// A network map that this process's SKSOCK.dll reads: written to a file of its own in the
// temporary folder and named by VELTO_NETWORK_MAP until destruction, which unsets the variable
// and removes the file. For tests that run a node in-process.
#pragma once

#include <string>

#include "simnet/NetworkMapFile.h"

namespace simnet {

class ScopedNetworkMap {
public:
    // Picks the file's path; nothing is written yet. Throws std::runtime_error without a
    // temporary folder.
    ScopedNetworkMap();
    ~ScopedNetworkMap();
    ScopedNetworkMap(const ScopedNetworkMap&) = delete;
    ScopedNetworkMap& operator=(const ScopedNetworkMap&) = delete;

    // Writes map to the file (again) and names it in VELTO_NETWORK_MAP.
    void Publish(const NetworkMapFile& map);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace simnet
