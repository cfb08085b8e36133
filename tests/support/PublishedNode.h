// An in-process simulated network for a test: the test adds machines and services to the node,
// then Start runs them and publishes the node's map (named by VELTO_NETWORK_MAP, through
// simnet::ScopedNetworkMap). Destruction stops the node, then unsets the variable and removes the
// map file. Driven by the test's thread, like the node.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "simnet/Node.h"
#include "simnet/ScopedNetworkMap.h"

namespace skbrow_test {

// What every map of one network says besides the node's machines.
struct MapSettings {
    std::string localMachine;
    std::optional<std::uint32_t> timeoutMs;
    std::optional<std::uint32_t> refreshMs;
    std::optional<std::uint32_t> retryMs;
};

class PublishedNode {
public:
    using MapEdit = std::function<void(simnet::NetworkMapFile&)>;

    explicit PublishedNode(MapSettings settings);
    ~PublishedNode();
    PublishedNode(const PublishedNode&) = delete;
    PublishedNode& operator=(const PublishedNode&) = delete;

    simnet::Node& Node() { return node_; }
    simnet::SimMachine& Machine(const std::string& name) { return node_.Machine(name); }

    // Starts the node and publishes its map.
    void Start();
    void Stop() { node_.Stop(); }
    // Writes the map again (the machines at their current ports, the settings, then edit) and
    // names it in VELTO_NETWORK_MAP.
    void Publish(const MapEdit& edit = nullptr);
    const std::string& MapPath() const { return map_.Path(); }

private:
    MapSettings settings_;
    simnet::Node node_;
    simnet::ScopedNetworkMap map_;
};

}  // namespace skbrow_test
