/*
 * Sets up the simulated machine with its echo service for as long as the fixture object lives, and
 * builds the service addresses that tests hand to the sockets they create.
 */
#include "TestNetwork.h"

#include <memory>

#include "tests/support/EchoHandler.h"

namespace compat_test {

// Short refresh and retry times, so that a stopped or restarted service shows soon.
TestNetwork::TestNetwork()
    : network_({kMachine, 1000, 200, 200})
{
    simnet::SimMachine& machine = network_.Node().AddMachine(kMachine);
    simnet::SimServiceSpec echo;
    echo.process = kProcess;
    echo.service = kService;
    echo.protocols = 1;
    echo.list1 = {7, 8};
    echo.text1 = "first text";
    echo.data = {1, 2, 3};
    machine.AddService(echo, std::make_shared<skbrow_test::EchoHandler>());
    // The machine and its service are added first, so the node already has the echo service when
    // it starts.
    network_.Start();
}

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
