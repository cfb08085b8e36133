// The simulated node stops even when a client never reads what a service sends it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/transport/ReceiveFrame.h"
#include "platform/transport/wire/Frame.h"
#include "platform/transport/wire/ServiceHello.h"
#include "tests/sksock/TestNetwork.h"
#include "tests/sksock/TestReceiver.h"

namespace sksocktest {
namespace {

using namespace transport;

using NodeStopTest = NetworkTest;

TEST_F(NodeStopTest, AClientThatNeverReadsDoesNotHoldTheNode)
{
    std::int32_t code = 0;
    TcpSocket client = TcpSocket::Connect(Endpoint{LoopbackAddress(), Echo().Port()}, 1000, code);
    ASSERT_TRUE(client.Valid());
    wire::Bytes hello = wire::EncodeFrame(wire::FrameKind::Hello, wire::EncodeServiceHello({"Echoer", "ECHO"}));
    ASSERT_EQ(client.SendAll(hello.data(), hello.size()), 0);
    wire::FrameReader reader;
    wire::Frame welcome;
    ASSERT_EQ(ReceiveFrame(client, reader, welcome, std::chrono::steady_clock::now() + kWaitLimit), 0);

    // Far more than the network holds, so the echo service ends up blocked sending to us.
    std::thread pump([&client] {
        wire::Bytes big = wire::EncodeFrame(wire::FrameKind::Data, wire::Bytes(2u * 1024u * 1024u, 0x42));
        for (int i = 0; i < 32 && client.SendAll(big.data(), big.size()) == 0; ++i) {
        }
    });
    ASSERT_TRUE(Echo().WaitForMessagesReceived(1, kWaitLimit));

    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    std::thread stopper([&] {
        node_.Stop();
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, kWaitLimit, [&] { return stopped; }));
    }
    client.Shutdown();
    stopper.join();
    pump.join();
}

}  // namespace
}  // namespace sksocktest
