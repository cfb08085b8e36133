// Many XT sockets share a fixed set of the library's threads; one owner that blocks in a callback
// holds up no other socket, and one socket's owner calls stay ordered and never overlap.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/CallbackWatch.h"
#include "tests/support/ModuleThreads.h"
#include "tests/xtcore/XTNetwork.h"

namespace xtcoretest {
namespace {

using qv::veltoXT::compat::BufferView;
constexpr std::size_t kThreadLimit = 16;
constexpr std::chrono::seconds kWaitLimit(10);

// One socket's owner calls, watched (skbrow_test::CallbackWatch).
class WatchingOwner final : public qv::veltoXT::ISocketOwner, public skbrow_test::CallbackWatch {
public:
    WatchingOwner()
        : CallbackWatch(kWaitLimit)
    {
    }
    uint32_t AddRef() override { return AddReference(); }
    uint32_t Release() override { return ReleaseReference(); }
    void OnMessage(std::uint8_t, std::uintptr_t, const BufferView&, qv::vks::Status& status) override
    {
        Message();
        status.SetSuccess();
    }
    void OnStateChange(std::uint32_t state, qv::vks::Status, qv::vks::Status& status) override
    {
        Event(state == qv::veltoXT::compat::kStateConnected, state == qv::veltoXT::compat::kStateFailed);
        status.SetSuccess();
    }
    void OnNotify(std::uintptr_t, qv::vks::Status& status) override { status.SetSuccess(); }
};

// The library's threads drop to at most limit (connecting threads end once their socket is
// handed over); the count seen last.
std::size_t LibraryThreadsSettleTo(std::size_t limit)
{
    return skbrow_test::ThreadsStartedInSettleTo(L"qvvxtcor.dll", limit, kWaitLimit);
}

using XTConnectionThreadsTest = XTNetworkTest;

TEST_F(XTConnectionThreadsTest, TwoHundredSocketsShareAFixedSetOfThreadsAndNoneHoldsUpAnother)
{
    constexpr std::size_t kSockets = 200;
    constexpr std::size_t kBlocked = 6;  // more than the delivery threads kept
    constexpr std::size_t kFlood = 40;
    qv::veltoXT::compat::ServiceAddress address;
    address.machine = qv::vks::StringBase<>(L"PLANT01");
    address.process = qv::vks::StringBase<>(L"Mixer");
    address.service = qv::vks::StringBase<>(L"ECHO");
    const std::uint8_t loopback[4] = {127, 0, 0, 1};
    address.address = qv::vks::osdep::IPAddress(loopback, 4, qv::vks::osdep::IPAddress::FamilyIPv4);
    address.port = Service("ECHO").Port();

    std::vector<std::unique_ptr<WatchingOwner>> owners;
    std::vector<qv::vks::RefPtr<qv::veltoXT::IXTSocket>> sockets;
    for (std::size_t i = 0; i < kSockets; ++i) {
        owners.push_back(std::make_unique<WatchingOwner>());
        qv::vks::Status status;
        sockets.emplace_back(xt_->CreateSocket(address, true, nullptr, owners.back().get(), status));
        ASSERT_TRUE(sockets.back()) << std::hex << status.Code();
    }
    for (auto& o : owners)
        ASSERT_TRUE(o->WaitConnected());
    ASSERT_TRUE(Service("ECHO").WaitForConnections(kSockets, kWaitLimit));
    EXPECT_LE(LibraryThreadsSettleTo(kThreadLimit), kThreadLimit) << "with every socket idle";

    // Owners stuck in a call hold up neither the other sockets nor their own sends.
    const std::uint8_t ping[] = {'p'};
    auto send = [&](std::size_t i) {
        qv::vks::Status status;
        sockets[i]->Send(qv::veltoXT::kXTServiceMessageType, 0, BufferView(ping, sizeof ping), true, 0, status);
        return status.Code();
    };
    for (std::size_t i = 0; i < kBlocked; ++i) {
        owners[i]->Hold(true);
        ASSERT_EQ(send(i), 0);
        ASSERT_TRUE(owners[i]->WaitInGate());
    }
    for (std::size_t i = kBlocked; i < kSockets; ++i)
        ASSERT_EQ(send(i), 0);
    for (std::size_t i = kBlocked; i < kSockets; ++i)
        ASSERT_TRUE(owners[i]->WaitMessages(1)) << i;

    // A flood to every socket, the blocked ones included, while they are blocked.
    const simnet::Bytes payload(100, 0x5A);
    for (std::size_t n = 0; n < kFlood; ++n)
        ASSERT_EQ(Service("ECHO").SendFramed(payload), kSockets);
    for (std::size_t i = kBlocked; i < kSockets; ++i)
        ASSERT_TRUE(owners[i]->WaitMessages(1 + kFlood)) << i;
    for (std::size_t i = 0; i < kBlocked; ++i)
        owners[i]->Hold(false);
    for (std::size_t i = 0; i < kBlocked; ++i)
        ASSERT_TRUE(owners[i]->WaitMessages(1 + kFlood)) << i;
    EXPECT_LE(LibraryThreadsSettleTo(kThreadLimit), kThreadLimit) << "after blocked owners";

    for (std::size_t i = 0; i < kSockets; ++i) {
        EXPECT_FALSE(owners[i]->Overlapped()) << i;
        EXPECT_FALSE(owners[i]->Misordered()) << i;
        qv::vks::Status status;
        sockets[i]->Close(status);
        EXPECT_EQ(status.Code(), 0);
    }
    sockets.clear();
    for (auto& o : owners)
        ASSERT_TRUE(o->WaitReleased());
    EXPECT_EQ(LibraryThreadsSettleTo(0), 0u) << "with no socket left";
}

}  // namespace
}  // namespace xtcoretest
