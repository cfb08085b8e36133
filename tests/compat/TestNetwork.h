// An in-process simulated network for the layer's tests: one machine "plant1" whose process
// "proc" offers the echo service "ECHO", a network map that names it, and helpers to make sockets.
#pragma once

#include <string>

#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/vks/RefPtr.h"
#include "tests/support/PublishedNode.h"

namespace compat_test {

class TestNetwork {
public:
    static constexpr const char* kMachine = "plant1";
    static constexpr const char* kProcess = "proc";
    static constexpr const char* kService = "ECHO";

    TestNetwork();
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    simnet::SimMachine& Machine() { return network_.Machine(kMachine); }
    simnet::SimService& Echo() { return Machine().Service(kProcess, kService); }

private:
    skbrow_test::PublishedNode network_;
};

// The address of a service as owners pass it: address cleared, port 0xFFFF.
qv::veltoXT::compat::ServiceAddress Address(const wchar_t* machine, const wchar_t* process, const wchar_t* service);

}  // namespace compat_test
