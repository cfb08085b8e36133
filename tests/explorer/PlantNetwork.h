// The default plant on an in-process simulated network for the explorer's tests: the node, its
// map named by VELTO_NETWORK_MAP, short browse time-outs in velto.ini (written before the first
// browser of the process), and the services to steer.
#pragma once

#include <memory>
#include <string>

#include "simnet/Node.h"
#include "simnet/Plant.h"
#include "simnet/PlantServices.h"

namespace explorer_test {

class PlantNetwork {
public:
    PlantNetwork();
    ~PlantNetwork();
    PlantNetwork(const PlantNetwork&) = delete;
    PlantNetwork& operator=(const PlantNetwork&) = delete;

    const simnet::PlantServices& Services() const { return *services_; }
    // The default plant's listing of path by Mixer's process manager (for edits).
    static simnet::Listing MixerListing(const std::wstring& path);

private:
    simnet::Node node_;
    std::unique_ptr<simnet::PlantServices> services_;
    std::wstring mapPath_;
};

}  // namespace explorer_test
