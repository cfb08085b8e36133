#include "TestNetwork.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

#include "simnet/ServiceHandler.h"

namespace compat_test {

namespace {

// Answers every message with the same bytes.
class EchoHandler final : public simnet::ServiceHandler {
public:
    void OnMessage(const simnet::ConnectionPtr& connection, const simnet::Bytes& message) override
    {
        connection->Send(message);
    }
};

}  // namespace

TestNetwork::TestNetwork()
{
    simnet::SimMachine& machine = node_.AddMachine(kMachine);
    simnet::SimServiceSpec echo;
    echo.process = kProcess;
    echo.service = kService;
    echo.protocols = 1;
    echo.list1 = {7, 8};
    echo.text1 = "first text";
    echo.data = {1, 2, 3};
    machine.AddService(echo, std::make_shared<EchoHandler>());
    node_.Start();

    simnet::NetworkMapFile map = node_.Map();
    map.localMachine = kMachine;
    // Short refresh and retry times, so that a stopped or restarted service shows soon.
    map.timeoutMs = 1000;
    map.refreshMs = 200;
    map.retryMs = 200;
    networkMap_.Publish(map);
}

TestNetwork::~TestNetwork() { node_.Stop(); }

qv::veltoXT::compat::ServiceAddress Address(const wchar_t* machine, const wchar_t* process, const wchar_t* service)
{
    qv::veltoXT::compat::ServiceAddress address;
    address.machine = qv::vks::StringBase<>(machine);
    address.process = qv::vks::StringBase<>(process);
    address.service = qv::vks::StringBase<>(service);
    address.address.clear();
    address.port = 0xFFFF;
    return address;
}

}  // namespace compat_test
