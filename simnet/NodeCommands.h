// Fault controls for a running node, one command a line: what velto-node reads from its standard
// input, so that a person can test a client against faults by hand and end-to-end tests can drive
// them through the real program. The grammar is in docs/node-commands.md.
//
// Threads: Execute runs on the caller's thread (velto-node's input reader); the machines and
// services it controls may be used from any thread meanwhile.
#pragma once

#include "simnet/Node.h"
#include "simnet/PlantServices.h"

#include <string>

namespace simnet {

class NodeCommands {
public:
    // Refers to both until destroyed; they must outlive it.
    NodeCommands(Node& node, const PlantServices& services);

    // Carries out one command; answers the reply line: "ok" (with what it did) or "error: " and
    // the reason. A blank line or one that begins with '#' answers an empty string. Never throws.
    std::string Execute(const std::string& line);
    // Set once "quit" was executed.
    bool QuitRequested() const { return quit_; }

private:
    Node& node_;
    const PlantServices& services_;
    bool quit_ = false;
};

}  // namespace simnet
