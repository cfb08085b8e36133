// velto-node as a child process serving a plant file, so that its accept and connection threads
// are not counted among this process's. Driven from one thread; no threads of its own.
#pragma once

#include <string>

#include "qv/vks/osdep/ScopedHandle.h"

namespace scalebench {

class NodeChild {
public:
    // Starts program with the plant and map files and reads its output until "ready" (the map
    // is written then). Throws std::runtime_error when it cannot start or ends first.
    NodeChild(const std::wstring& program, const std::wstring& plantFile, const std::wstring& mapFile);
    // Ends its standard input, which stops it; kills it if it has not ended in time.
    ~NodeChild();
    NodeChild(const NodeChild&) = delete;
    NodeChild& operator=(const NodeChild&) = delete;

private:
    qv::vks::osdep::ScopedHandle process_;
    qv::vks::osdep::ScopedHandle input_;   // our end of its standard input
    qv::vks::osdep::ScopedHandle output_;  // our end of its standard output
};

}  // namespace scalebench
