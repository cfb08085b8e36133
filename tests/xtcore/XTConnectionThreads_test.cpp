// Many XT sockets share a fixed set of the library's threads; one owner that blocks in a callback
// holds up no other socket, and one socket's owner calls stay ordered and never overlap.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/ModuleThreads.h"
#include "tests/xtcore/XTNetwork.h"

namespace xtcoretest {
namespace {

using qv::veltoXT::compat::BufferView;
constexpr std::size_t kThreadLimit = 16;
constexpr std::chrono::seconds kWaitLimit(10);

// Counts one socket's messages, checks that no two owner calls overlap and that messages come
// between states 5 and 6, and can hold its calls at a gate.
class WatchingOwner final : public qv::veltoXT::ISocketOwner {
public:
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        uint32_t left;
        {
            std::lock_guard<std::mutex> lock(mutex_);  // a waiter between its check and its wait sees it
            left = --refs_;
        }
        changed_.notify_all();
        return left;
    }
    void OnMessage(std::uint8_t, std::uintptr_t, const BufferView&, qv::vks::Status& status) override
    {
        Enter();
        std::unique_lock<std::mutex> lock(mutex_);
        if (!connected_ || lost_)
            misordered_ = true;
        ++messages_;
        ++inGate_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        --inGate_;
        lock.unlock();
        Leave();
        status.SetSuccess();
    }
    void OnStateChange(std::uint32_t state, qv::vks::Status, qv::vks::Status& status) override
    {
        Enter();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (state == qv::veltoXT::compat::kStateConnected)
                connected_ = true;
            if (state == qv::veltoXT::compat::kStateFailed)
                lost_ = true;
        }
        changed_.notify_all();
        Leave();
        status.SetSuccess();
    }
    void OnNotify(std::uintptr_t, qv::vks::Status& status) override { status.SetSuccess(); }

    void Hold(bool held)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = held;
        }
        changed_.notify_all();
    }
    bool WaitConnected()
    {
        return Wait([this] { return connected_; });
    }
    bool WaitInGate()
    {
        return Wait([this] { return inGate_ > 0; });
    }
    bool WaitMessages(std::size_t count)
    {
        return Wait([this, count] { return messages_ >= count; });
    }
    bool WaitReleased()
    {
        return Wait([this] { return refs_ == 1; });
    }
    bool Overlapped() const { return overlapped_; }
    bool Misordered()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return misordered_;
    }

private:
    template <class Pred>
    bool Wait(Pred pred)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, pred);
    }
    void Enter()
    {
        if (inside_.fetch_add(1) != 0)
            overlapped_ = true;
    }
    void Leave() { inside_.fetch_sub(1); }

    std::atomic<uint32_t> refs_{1};  // the test's own
    std::atomic<int> inside_{0};
    std::atomic<bool> overlapped_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool connected_ = false;
    bool lost_ = false;
    bool misordered_ = false;
    std::size_t messages_ = 0;
    int inGate_ = 0;
};

// The library's threads drop to at most limit (connecting threads end once their socket is
// handed over); the count seen last.
std::size_t LibraryThreadsSettleTo(std::size_t limit)
{
    const auto until = std::chrono::steady_clock::now() + kWaitLimit;
    std::size_t threads = skbrow_test::ThreadsStartedIn(L"qvvxtcor.dll");
    while (threads > limit && std::chrono::steady_clock::now() < until) {
        Sleep(20);
        threads = skbrow_test::ThreadsStartedIn(L"qvvxtcor.dll");
    }
    return threads;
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
