// Many connections of SKSOCK.dll share a fixed set of the library's threads; one connection's
// receiver that blocks holds up no other, and one connection's callbacks stay ordered and never
// overlap.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "tests/sksock/TestNetwork.h"
#include "tests/sksock/TestReceiver.h"
#include "tests/support/ModuleThreads.h"

namespace sksocktest {
namespace {

using qv::veltoXT::compat::IVeltoClientSocketNoBlock;
constexpr std::size_t kThreadLimit = 16;

// Counts what one connection delivers, checks that no two of its callbacks overlap and that
// messages come between events 4 and 5, and can hold its callbacks at a gate.
class WatchingReceiver final : public qv::veltoXT::compat::IVeltoSocketReceiver {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, qv::veltoXT::compat::IID_IVeltoSocketReceiver)) {
            *out = static_cast<IVeltoSocketReceiver*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left;
        {
            std::lock_guard<std::mutex> lock(mutex_);  // a waiter between its check and its wait sees it
            left = --refs_;
        }
        changed_.notify_all();
        return left;
    }
    void STDMETHODCALLTYPE OnMessage(const qv::vks::SharedBuffer&) override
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
    }
    void STDMETHODCALLTYPE OnEvent(int32_t event, int32_t) override
    {
        Enter();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (event == qv::veltoXT::compat::kVeltoEventConnected)
                connected_ = true;
            if (event == qv::veltoXT::compat::kVeltoEventLost)
                lost_ = true;
        }
        changed_.notify_all();
        Leave();
    }
    void STDMETHODCALLTYPE OnNotify(int32_t) override {}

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

    std::atomic<ULONG> refs_{1};  // the test's own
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

// The library's threads drop to at most limit (connecting threads end once their connection is
// handed over); the count seen last.
std::size_t LibraryThreadsSettleTo(std::size_t limit)
{
    const auto until = std::chrono::steady_clock::now() + kWaitLimit;
    std::size_t threads = skbrow_test::ThreadsStartedIn(L"SKSOCK.dll");
    while (threads > limit && std::chrono::steady_clock::now() < until) {
        Sleep(20);
        threads = skbrow_test::ThreadsStartedIn(L"SKSOCK.dll");
    }
    return threads;
}

using ConnectionThreadsTest = NetworkTest;

TEST_F(ConnectionThreadsTest, TwoHundredConnectionsShareAFixedSetOfThreadsAndNoneHoldsUpAnother)
{
    constexpr std::size_t kConnections = 200;
    constexpr std::size_t kBlocked = 6;  // more than the delivery threads kept
    constexpr std::size_t kFlood = 40;
    std::vector<std::unique_ptr<WatchingReceiver>> receivers;
    std::vector<IVeltoClientSocketNoBlock*> sockets;
    for (std::size_t i = 0; i < kConnections; ++i) {
        receivers.push_back(std::make_unique<WatchingReceiver>());
        IVeltoClientSocketNoBlock* socket = nullptr;
        ASSERT_EQ(NewVeltoClientSocketNoBlock(nullptr, L"PLANT01", L"Echoer", L"ECHO", receivers.back().get(), &socket),
                  0);
        sockets.push_back(socket);
    }
    for (auto& r : receivers)
        ASSERT_TRUE(r->WaitConnected());
    ASSERT_TRUE(Echo().WaitForConnections(kConnections, kWaitLimit));
    EXPECT_LE(LibraryThreadsSettleTo(kThreadLimit), kThreadLimit) << "with every connection idle";

    // Receivers stuck in a callback hold up neither the other connections nor their own sends.
    const std::uint8_t ping[] = {'p'};
    for (std::size_t i = 0; i < kBlocked; ++i) {
        receivers[i]->Hold(true);
        ASSERT_EQ(sockets[i]->Send(ping, sizeof ping, 5000), 0);
        ASSERT_TRUE(receivers[i]->WaitInGate());
    }
    for (std::size_t i = kBlocked; i < kConnections; ++i)
        ASSERT_EQ(sockets[i]->Send(ping, sizeof ping, 5000), 0);
    for (std::size_t i = kBlocked; i < kConnections; ++i)
        ASSERT_TRUE(receivers[i]->WaitMessages(1)) << i;

    // A flood to every connection, the blocked ones included, while they are blocked.
    const simnet::Bytes payload(100, 0x5A);
    for (std::size_t n = 0; n < kFlood; ++n)
        ASSERT_EQ(Echo().SendFramed(payload), kConnections);
    for (std::size_t i = kBlocked; i < kConnections; ++i)
        ASSERT_TRUE(receivers[i]->WaitMessages(1 + kFlood)) << i;
    for (std::size_t i = 0; i < kBlocked; ++i)
        receivers[i]->Hold(false);
    for (std::size_t i = 0; i < kBlocked; ++i)
        ASSERT_TRUE(receivers[i]->WaitMessages(1 + kFlood)) << i;
    EXPECT_LE(LibraryThreadsSettleTo(kThreadLimit), kThreadLimit) << "after blocked receivers";

    for (std::size_t i = 0; i < kConnections; ++i) {
        EXPECT_FALSE(receivers[i]->Overlapped()) << i;
        EXPECT_FALSE(receivers[i]->Misordered()) << i;
        sockets[i]->Close();
        sockets[i]->Release();
    }
    for (auto& r : receivers)
        ASSERT_TRUE(r->WaitReleased());
    EXPECT_EQ(LibraryThreadsSettleTo(0), 0u) << "with no connection left";
}

}  // namespace
}  // namespace sksocktest
