// The simulated network of the layer's XT tests, with our qvvxtcor.dll installed in the shared
// folder while it lives. Machine "plant1", process "proc":
//   ECHO1  echo, legacy only       ECHO2  echo, XT only       ECHO3  echo, both protocols
//   SINK   XT only, answers nothing (a stalled sink makes sends back up)
#pragma once

#include <string>

#include "XTInstallation.h"
#include "qv/veltoXT/compat/ServiceAddress.h"
#include "simnet/Node.h"
#include "simnet/ScopedNetworkMap.h"
#include "simnet/SimMachine.h"

namespace compat_xt_test {

// Our real library and the faulty stand-ins ("wrong_object", "no_query"), below the program's
// folder, for tests to install.
std::wstring RealXTCore();
std::wstring FakeXTCore(const wchar_t* kind);

class XTTestNetwork {
public:
    static constexpr const char* kMachine = "plant1";

    // installed false: the test installs a library itself (or none).
    explicit XTTestNetwork(bool installed = true);
    ~XTTestNetwork();
    XTTestNetwork(const XTTestNetwork&) = delete;
    XTTestNetwork& operator=(const XTTestNetwork&) = delete;

    simnet::Node& Node() { return node_; }
    simnet::SimMachine& Machine() { return node_.Machine(kMachine); }
    simnet::SimService& Service(const char* name) { return Machine().Service("proc", name); }

private:
    simnet::Node node_;
    simnet::ScopedNetworkMap networkMap_;
    std::unique_ptr<xt_test::XTInstallation> installation_;
};

qv::veltoXT::compat::ServiceAddress Address(const wchar_t* service);

}  // namespace compat_xt_test
