// Many connections of SKSOCK.dll share a fixed set of the library's threads; one connection's
// receiver that blocks holds up no other, and one connection's callbacks stay ordered and never
// overlap.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "tests/sksock/TestNetwork.h"
#include "tests/sksock/TestReceiver.h"
#include "tests/support/CallbackWatch.h"
#include "tests/support/ModuleThreads.h"

namespace sksocktest {
namespace {

using qv::veltoXT::compat::IVeltoClientSocketNoBlock;
constexpr std::size_t kThreadLimit = 16;

// What one connection delivers, watched (skbrow_test::CallbackWatch).
class WatchingReceiver final : public qv::veltoXT::compat::IVeltoSocketReceiver, public skbrow_test::CallbackWatch {
public:
    WatchingReceiver()
        : CallbackWatch(kWaitLimit)
    {
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, qv::veltoXT::compat::IID_IVeltoSocketReceiver)) {
            *out = static_cast<IVeltoSocketReceiver*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
    void STDMETHODCALLTYPE OnMessage(const qv::vks::SharedBuffer&) override { Message(); }
    void STDMETHODCALLTYPE OnEvent(int32_t event, int32_t) override
    {
        Event(event == qv::veltoXT::compat::kVeltoEventConnected, event == qv::veltoXT::compat::kVeltoEventLost);
    }
    void STDMETHODCALLTYPE OnNotify(int32_t) override {}
};

// The library's threads drop to at most limit (connecting threads end once their connection is
// handed over); the count seen last.
std::size_t LibraryThreadsSettleTo(std::size_t limit)
{
    return skbrow_test::ThreadsStartedInSettleTo(L"SKSOCK.dll", limit, kWaitLimit);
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
