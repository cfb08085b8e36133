// Connections one after another reuse the threads finished ones left: the threads an Acceptor
// starts grow with the connections open at once, not with the connections made.
#include "simnet/Acceptor.h"

#include "platform/transport/TcpSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

using transport::TcpSocket;

// Connects, reads the handler's one byte and waits for its end of the connection.
bool Served(std::uint16_t port)
{
    std::int32_t code = 0;
    TcpSocket socket = TcpSocket::Connect({transport::LoopbackAddress(), port}, 5000, code);
    if (!socket.Valid())
        return false;
    std::uint8_t byte = 0;
    if (socket.Receive(&byte, 1, code) != 1 || byte != 'x')
        return false;
    return socket.Receive(&byte, 1, code) <= 0;
}

TEST(Acceptor, ConnectionsOneAfterAnotherReuseHandlerThreads)
{
    transport::EnsureWinsock();
    std::atomic<int> calls{0};
    std::atomic<int> newThreads{0};
    simnet::Acceptor acceptor;
    acceptor.Start(transport::LoopbackAddress(), 0, [&](const simnet::Acceptor::Socket& socket) {
        thread_local int callsHere = 0;
        if (callsHere++ == 0)
            ++newThreads;
        ++calls;
        const std::uint8_t byte = 'x';
        socket->SendAll(&byte, 1);
    });
    constexpr int kConnections = 40;
    for (int i = 0; i < kConnections; ++i)
        ASSERT_TRUE(Served(acceptor.Port())) << "connection " << i;
    acceptor.Stop();
    EXPECT_EQ(calls.load(), kConnections);
    // One at a time: a finished handler's thread is mostly idle again before the next connect.
    EXPECT_LE(newThreads.load(), kConnections / 4) << "threads started for " << kConnections << " connections";
}

}  // namespace
