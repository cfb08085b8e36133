// A simulated Velto network: one or more machines (on loopback unless given addresses), each with its service directory
// and services on ephemeral ports. Tests build one in-process; velto-node runs one as a program.
// The node is driven by one thread (its owner); the machines and services it hands out may be
// controlled from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "simnet/NetworkMapFile.h"
#include "simnet/SimMachine.h"

namespace simnet {

class Node {
public:
    Node() = default;
    ~Node() { Stop(); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // A new machine, not yet started. Throws std::invalid_argument for an empty name, one with
    // blanks, or a name already used (ASCII letters compared ignoring case).
    SimMachine& AddMachine(const std::string& name);
    // Throws std::out_of_range when there is no such machine.
    SimMachine& Machine(const std::string& name);
    std::vector<SimMachine*> Machines();

    void Start();
    void Stop();

    // A map listing every machine at its address and its directory's current port, with the local machine and
    // master servers left for the caller to fill in.
    NetworkMapFile Map() const;

    // Requests the node received over each protocol: directory queries and service messages.
    struct RequestCounts {
        std::uint64_t legacy = 0;
        std::uint64_t xt = 0;
    };
    RequestCounts Requests() const;

private:
    std::vector<std::unique_ptr<SimMachine>> machines_;
};

}  // namespace simnet
