// A machine of a plant listens where its address says, and the map leads clients there; a
// machine without one stays on 127.0.0.1.
#include "platform/transport/TcpSocket.h"

#include "simnet/IPv4Address.h"
#include "simnet/Node.h"
#include "simnet/PlantParser.h"
#include "simnet/PlantServices.h"
#include "simnet/SimMachine.h"
#include "simnet/SimService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

// Whether a TCP connection to address:port is accepted (a refusal answers at once on loopback).
bool Accepts(std::uint32_t address, std::uint16_t port)
{
    std::int32_t code = 0;
    transport::TcpSocket s = transport::TcpSocket::Connect({address, port}, 5000, code);
    return s.Valid();
}

}  // namespace

TEST(MachineAddress, ParsesAndPrintsDottedQuads)
{
    const char* texts[] = {"127.0.0.2", "198.18.0.10", "10.255.0.1", "223.255.255.254", "1.0.0.0"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text, simnet::IPv4AddressText(simnet::ParseIPv4Address(text)));
    }
    // The form transport::Endpoint keeps: the bytes in memory are the address in order.
    const std::uint32_t a = simnet::ParseIPv4Address("198.18.0.10");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&a);
    EXPECT_EQ(198, bytes[0]);
    EXPECT_EQ(10, bytes[3]);
}

TEST(MachineAddress, MachineListensAndIsMappedAtItsAddress)
{
    transport::EnsureWinsock();
    const simnet::Plant plant = simnet::ParsePlant("machine A local address=127.0.0.2\n"
                                                   "  process P\n"
                                                   "  service PROCESS\n"
                                                   "machine B\n"
                                                   "  process Q\n"
                                                   "  service PROCESS\n");
    ASSERT_EQ(2u, plant.machines.size());
    ASSERT_TRUE(plant.machines[0].address.has_value());
    EXPECT_FALSE(plant.machines[1].address.has_value());

    simnet::Node node;
    simnet::PlantServices services = simnet::InstallPlant(node, plant);
    node.Start();
    const std::uint32_t a = simnet::ParseIPv4Address("127.0.0.2");
    const std::uint32_t loopback = transport::LoopbackAddress();
    simnet::SimMachine& ma = node.Machine("A");
    simnet::SimMachine& mb = node.Machine("B");
    EXPECT_EQ(a, ma.Address());
    EXPECT_EQ(loopback, mb.Address());

    const std::string map = services.Map().Text();
    EXPECT_NE(std::string::npos, map.find("machine A 127.0.0.2:" + std::to_string(ma.DirectoryPort()))) << map;
    EXPECT_NE(std::string::npos, map.find("xt-machine A 127.0.0.2:" + std::to_string(ma.XTDirectoryPort()))) << map;
    EXPECT_NE(std::string::npos, map.find("machine B 127.0.0.1:" + std::to_string(mb.DirectoryPort()))) << map;

    // A's directories and service answer on its address only; B's on loopback only. Another
    // program may listen on the same port number at the other address, so a connection there
    // proves nothing by itself: what counts is how many the machine's own listener took. It takes
    // them in order, so once the connection to the right address is counted, one to the wrong
    // address that reached it would be counted too.
    struct Listener {
        std::uint16_t port;
        std::uint32_t right, wrong;
        std::function<std::uint64_t()> accepted;
    };
    simnet::SimService& pa = ma.Service("P", "PROCESS");
    const Listener listeners[] = {
        {ma.DirectoryPort(), a, loopback, [&] { return ma.Directory().Accepted(); }},
        {ma.XTDirectoryPort(), a, loopback, [&] { return ma.XTDirectory().Accepted(); }},
        {pa.Port(), a, loopback, [&] { return pa.AcceptedConnections(); }},
        {mb.DirectoryPort(), loopback, a, [&] { return mb.Directory().Accepted(); }},
    };
    for (const Listener& l : listeners) {
        SCOPED_TRACE(l.port);
        const std::uint64_t before = l.accepted();
        Accepts(l.wrong, l.port);
        EXPECT_TRUE(Accepts(l.right, l.port));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (l.accepted() < before + 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_EQ(before + 1, l.accepted());
    }

    // Restarted, it comes back at the same address and port.
    const std::uint16_t before = ma.DirectoryPort();
    ma.Stop();
    EXPECT_FALSE(Accepts(a, before));
    ma.Start();
    EXPECT_EQ(before, ma.DirectoryPort());
    EXPECT_TRUE(Accepts(a, before));
    node.Stop();
}

TEST(MachineAddress, AnAddressThisHostLacksIsRefusedByName)
{
    // TEST-NET-3: never an address of a test machine.
    simnet::Node node;
    simnet::SimMachine& m = node.AddMachine("FAR");
    m.SetAddress(simnet::ParseIPv4Address("203.0.113.77"));
    try {
        m.Start();
        ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("cannot listen on 203.0.113.77")) << e.what();
    }
    m.Stop();
}
