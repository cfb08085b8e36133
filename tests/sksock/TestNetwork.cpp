/*
 * Sets up a simulated node with two machines before each test and publishes a network map for
 * them, through the PublishedNode the fixture owns. Services are added first and the network is
 * started last, since the map is built from the node once it runs. A test can later publish an
 * edited map or name the current one again.
 */
#include "tests/sksock/TestNetwork.h"

#include <windows.h>

#include "tests/support/EchoHandler.h"

namespace sksocktest {

// The time-out stays unset, with refresh at 100 ms and retry at 50 ms. node_ refers into network_,
// so network_ must stay declared first.
NetworkTest::NetworkTest()
    : network_({"PLANT01", std::nullopt, 100, 50}),
      node_(network_.Node())
{
}

void NetworkTest::SetUp()
{
    simnet::SimMachine& local = node_.AddMachine("PLANT01");
    simnet::SimServiceSpec echo;
    echo.process = "Echoer";
    echo.service = "ECHO";
    local.AddService(echo, std::make_shared<skbrow_test::EchoHandler>());
    simnet::SimServiceSpec both;
    both.process = "Mixer";
    both.service = "ZEZIRIVADI_BROWSER";
    // A bit mask: 3 is protocols 1 and 2, while the 2 of ALARMS below is protocol 2 alone.
    both.protocols = 3;
    both.list1 = {1, 2};
    both.list2 = {0xFFFF};
    both.text1 = "first";
    both.text2 = "Kessel \xE2\x84\x96 3 \xE6\xB0\xB4";  // "Kessel No. 3" with U+2116 and U+6C34
    both.data = {0x00, 0x01, 0xFE};
    local.AddService(both, std::make_shared<skbrow_test::EchoHandler>());
    simnet::SimServiceSpec xtOnly;
    xtOnly.process = "Mixer";
    xtOnly.service = "ALARMS";
    xtOnly.protocols = 2;
    local.AddService(xtOnly, std::make_shared<skbrow_test::EchoHandler>());

    simnet::SimMachine& remote = node_.AddMachine("PLANT02");
    simnet::SimServiceSpec process;
    process.process = "ProcMan";
    process.service = "PROCESS";
    remote.AddService(process, std::make_shared<skbrow_test::EchoHandler>());
    network_.Start();
}

void NetworkTest::UseMap()
{
    // Each byte becomes one wide character, so the path has to be ASCII.
    const std::wstring path(network_.MapPath().begin(), network_.MapPath().end());
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", path.c_str());
}

void NetworkTest::WriteMap(const std::function<void(simnet::NetworkMapFile&)>& edit) { network_.Publish(edit); }

}  // namespace sksocktest
