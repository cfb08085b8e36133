/*
 * Builds one simulated machine with its four services, starts the node that hosts it and publishes
 * a network map naming that machine as the local one, which lets a client address the services by
 * name. Each echo service gets a handler that returns every message over the connection it came
 * on.
 */
#include "XTTestNetwork.h"

#include <memory>

#include "simnet/PassiveService.h"
#include "simnet/ServiceHandler.h"

namespace compat_xt_test {

namespace {

class EchoHandler final : public simnet::ServiceHandler {
public:
    void OnMessage(const simnet::ConnectionPtr& connection, const simnet::Bytes& message) override
    {
        connection->Send(message);
    }
};

simnet::SimServiceSpec Spec(const char* service, std::uint8_t protocols)
{
    simnet::SimServiceSpec spec;
    spec.process = "proc";
    spec.service = service;
    // A bit set: 1 stands for legacy and 2 for XT, so 3 offers both on one service.
    spec.protocols = protocols;
    return spec;
}

}  // namespace

std::wstring RealXTCore() { return xt_test::ProgramDirectory() + L"\\real\\qvvxtcor.dll"; }

std::wstring FakeXTCore(const wchar_t* kind) { return xt_test::ProgramDirectory() + L"\\" + kind + L"\\qvvxtcor.dll"; }

XTTestNetwork::XTTestNetwork(bool installed)
{
    simnet::SimMachine& machine = node_.AddMachine(kMachine);
    machine.AddService(Spec("ECHO1", 1), std::make_shared<EchoHandler>());
    machine.AddService(Spec("ECHO2", 2), std::make_shared<EchoHandler>());
    machine.AddService(Spec("ECHO3", 3), std::make_shared<EchoHandler>());
    machine.AddService(Spec("SINK", 2), std::make_shared<simnet::PassiveService>());
    node_.Start();

    // A local map: the changes below take effect only through Publish.
    simnet::NetworkMapFile map = node_.Map();
    map.localMachine = kMachine;
    map.timeoutMs = 1000;
    map.refreshMs = 200;
    map.retryMs = 200;
    networkMap_.Publish(map);
    if (installed)
        installation_ =
            std::make_unique<xt_test::XTInstallation>(RealXTCore(), xt_test::XTInstallation::Place::SharedDirectory);
}

// The node stops before the members go. They are then released in reverse order of declaration:
// the installed library, the published map and last the node.
XTTestNetwork::~XTTestNetwork() { node_.Stop(); }

qv::veltoXT::compat::ServiceAddress Address(const wchar_t* service)
{
    qv::veltoXT::compat::ServiceAddress address;
    address.machine = qv::vks::StringBase<>(L"plant1");
    address.process = qv::vks::StringBase<>(L"proc");
    address.service = qv::vks::StringBase<>(service);
    address.address.clear();
    address.port = 0xFFFF;
    return address;
}

}  // namespace compat_xt_test
