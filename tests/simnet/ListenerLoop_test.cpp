// Every listener of the process is served by the one listener loop: the node's threads stay the
// same however many services listen, and each listener still comes and goes on its own.
#include "platform/transport/ReceiveFrame.h"
#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/Frame.h"
#include "platform/transport/wire/ServiceHello.h"
#include "simnet/Node.h"
#include "simnet/PlantServices.h"
#include "simnet/ScalePlant.h"
#include "simnet/SimService.h"
#include "tests/support/ModuleThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using transport::TcpSocket;
using transport::wire::FrameKind;

// Connect, Hello and Welcome within a few seconds.
bool Welcomed(const simnet::SimService& service)
{
    std::int32_t code = 0;
    TcpSocket socket = TcpSocket::Connect({transport::LoopbackAddress(), service.Port()}, 5000, code);
    if (!socket.Valid())
        return false;
    const auto hello = transport::wire::EncodeFrame(
        FrameKind::Hello, transport::wire::EncodeServiceHello({service.Spec().process, service.Spec().service}));
    if (socket.SendAll(hello.data(), hello.size()) != 0)
        return false;
    transport::wire::FrameReader reader;
    transport::wire::Frame welcome;
    return transport::ReceiveFrame(socket, reader, welcome,
                                   std::chrono::steady_clock::now() + std::chrono::seconds(5)) == 0 &&
           welcome.kind == static_cast<std::uint8_t>(FrameKind::Welcome);
}

bool Refused(std::uint16_t port)
{
    std::int32_t code = 0;
    TcpSocket socket = TcpSocket::Connect({transport::LoopbackAddress(), port}, 5000, code);
    return !socket.Valid() && code != 0;
}

TEST(ListenerLoop, ThreadsDoNotGrowWithListeningServicesAndEachListenerStopsAlone)
{
    transport::EnsureWinsock();
    simnet::Node small;
    simnet::InstallPlant(small, simnet::ScalePlant(1, 10));
    small.Start();
    const std::size_t withSmall = skbrow_test::ProcessThreads();

    simnet::Node big;
    simnet::InstallPlant(big, simnet::ScalePlant(2, 200));
    big.Start();
    const std::size_t withBig = skbrow_test::ProcessThreads();
    // 205 more listeners (201 services, two machines' two directories); a thread each before.
    EXPECT_LE(withBig, withSmall + 2) << "threads with 13 listeners " << withSmall << ", with 218 " << withBig;

    const auto services = big.Machines()[0]->Services();
    ASSERT_EQ(services.size(), 101u);  // the class-ads service and 100 processes
    simnet::SimService& stopped = *services[50];
    const std::uint16_t port = stopped.Port();
    stopped.Stop();
    EXPECT_TRUE(Refused(port));
    EXPECT_TRUE(Welcomed(*services[49]));
    EXPECT_TRUE(Welcomed(*services[51]));
    EXPECT_TRUE(Welcomed(*big.Machines()[1]->Services()[0]));

    stopped.Start();
    EXPECT_EQ(stopped.Port(), port);
    EXPECT_TRUE(Welcomed(stopped));

    // A node stopped and dropped leaves the other node's listeners served.
    big.Stop();
    EXPECT_TRUE(Refused(port));
    EXPECT_TRUE(Welcomed(*small.Machines()[0]->Services()[1]));
}

}  // namespace
