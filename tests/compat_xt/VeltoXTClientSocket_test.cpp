// The XT adapter of a client socket over our qvvxtcor.dll and the simulated network: every slot
// of its table and of the owner adapter the library calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "RecordingOwner.h"
#include "XTTestNetwork.h"
#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/VeltoXTClientSocket.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/SharedBuffer.h"

namespace compat_xt_test {
namespace {

using namespace qv::veltoXT::compat;
using compat_test::RecordingOwner;
using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::osdep::IPAddress;

constexpr std::chrono::milliseconds kLong{10000};

std::uint32_t CodeOf(const Status& status) { return static_cast<std::uint32_t>(status.Code()); }

class VeltoXTClientSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Status status;
        manager_ = AcquireClientSocketManager(status);
        ASSERT_TRUE(manager_);
        ASSERT_TRUE(manager_->XtEnabled());
    }
    void TearDown() override
    {
        Status status;
        if (socket_)
            socket_->Close(status);
        adapter_.reset();  // it holds the socket, which holds the owner
        socket_.reset();
        EXPECT_TRUE(owner_->WaitForSoleReference(kLong));
    }

    // Connects to service over XT and answers its adapter.
    VeltoXTClientSocket* Connect(const wchar_t* service)
    {
        Status status;
        socket_ = CreateClientSocket(Address(service), nullptr, owner_.get(), true, status);
        if (!socket_ || !owner_->WaitForState(kStateConnected, 1, kLong))
            return nullptr;
        adapter_ = socket_->GetAdapter();
        return dynamic_cast<VeltoXTClientSocket*>(adapter_.get());
    }

    XTTestNetwork net_;
    RefPtr<ClientSocketManager> manager_;
    RefPtr<RecordingOwner> owner_{new RecordingOwner()};
    RefPtr<ClientSocket> socket_;
    RefPtr<IClientSocketNoBlock> adapter_;
};

TEST_F(VeltoXTClientSocketTest, ConnectedAdapterAnswersEverySlot)
{
    VeltoXTClientSocket* xt = Connect(L"ECHO2");
    ASSERT_NE(xt, nullptr);
    Status status;
    EXPECT_EQ(socket_->GetProtocol(status), 2);
    EXPECT_EQ(xt->GetProtocol(status), 2);

    IPAddress loopback;
    ASSERT_TRUE(loopback.parse(qv::vks::StringBase<>(L"127.0.0.1")));
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "peer");
        IPAddress address;
        Status s;
        host ? xt->GetHostAddress(address, s) : xt->GetPeerAddress(address, s);
        EXPECT_EQ(CodeOf(s), 0u);
        EXPECT_TRUE(address.isLoopback());
        EXPECT_EQ(host ? xt->GetHostIPv4(s) : xt->GetPeerIPv4(s), loopback.toIPv4());
        EXPECT_EQ(CodeOf(s), 0u);
    }
    EXPECT_EQ(xt->GetPeerPort(status), net_.Service("ECHO2").Port());
    EXPECT_EQ(CodeOf(status), 0u);
    const std::uint16_t hostPort = xt->GetHostPort(status);
    EXPECT_EQ(CodeOf(status), 0u);
    EXPECT_NE(hostPort, 0);
    EXPECT_NE(hostPort, net_.Service("ECHO2").Port());
    EXPECT_FALSE(xt->GetOwner(status));
    EXPECT_EQ(CodeOf(status), kCodeInvalidOperation);

    // Sends through the facade and straight into the adapter come back from the echo.
    const std::uint8_t first[] = {1, 2, 3};
    socket_->Send(BufferView(first, 3), true, status);
    EXPECT_EQ(CodeOf(status), 0u);
    socket_->Flush(status);
    EXPECT_EQ(CodeOf(status), 0u);
    const qv::vks::SharedBuffer second("xyz", 3);
    xt->SendNoBlock(second, status);
    EXPECT_EQ(CodeOf(status), 0u);
    ASSERT_TRUE(owner_->WaitForMessages(2, kLong));
    EXPECT_EQ(owner_->Messages()[0], (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(owner_->Messages()[1], (std::vector<std::uint8_t>{'x', 'y', 'z'}));
    std::uint32_t count = 99;
    xt->GetPendingBytes(count, status);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CodeOf(status), 0u);

    // Closed: every connection question answers closed.
    xt->Close(status);
    EXPECT_EQ(CodeOf(status), 0u);
    EXPECT_EQ(xt->GetPeerPort(status), 0);
    EXPECT_EQ(CodeOf(status), kCodeSocketClosed);
    xt->Send(BufferView(first, 3), false, status);
    EXPECT_EQ(CodeOf(status), kCodeSocketClosed);
}

TEST_F(VeltoXTClientSocketTest, OwnerAdapterSlots)
{
    VeltoXTClientSocket* xt = Connect(L"ECHO2");
    ASSERT_NE(xt, nullptr);
    qv::veltoXT::ISocketOwner& library = xt->OwnerAdapter();

    // Its references are the adapter's.
    const std::uint32_t viaOwner = library.AddRef();
    EXPECT_EQ(xt->AddRef(), viaOwner + 1);
    xt->Release();
    library.Release();

    const std::uint8_t bytes[] = {9, 8};
    Status status;
    library.OnMessage(7, 0, BufferView(bytes, 2), status);
    EXPECT_EQ(CodeOf(status), kCodeXTBadMessageType);
    library.OnMessage(qv::veltoXT::kXTServiceMessageType, 0, BufferView(bytes, 2), status);
    EXPECT_EQ(CodeOf(status), 0u);
    ASSERT_TRUE(owner_->WaitForMessages(1, kLong));
    EXPECT_EQ(owner_->Messages().size(), 1u);  // the type 7 one never arrived
    library.OnNotify(5, status);
    EXPECT_EQ(CodeOf(status), 0u);

    // States other than connected and failed change nothing (3 and 8 are no state).
    const std::size_t reports = owner_->Reports().size();
    for (const std::uint32_t state :
         {std::uint32_t{kStateConnectStarted}, std::uint32_t{kStateConnectStep}, std::uint32_t{kStateLookupQueued}, 3u,
          std::uint32_t{kStateServiceFound}, std::uint32_t{kStateClosed}, 8u}) {
        SCOPED_TRACE(state);
        Status stateStatus;
        library.OnStateChange(state, stateStatus, status);
        EXPECT_EQ(CodeOf(status), 0u);
    }
    EXPECT_EQ(owner_->Reports().size(), reports);
    std::uint32_t state = 0;
    std::uint32_t changes = 0;
    Status last;
    socket_->GetState(state, last, changes, status);
    EXPECT_EQ(state, kStateConnected);

    // A loss the library reports as not connected reaches the owner as 0x8ABC0010; the socket
    // starts over and connects again.
    Status lost;
    lost.SetFailure(kCodeXTNotConnected);
    library.OnStateChange(kStateFailed, lost, status);
    EXPECT_EQ(CodeOf(status), 0u);
    ASSERT_TRUE(owner_->WaitForState(kStateConnected, 2, kLong));
    const std::vector<compat_test::StateReport> after = owner_->Reports();
    ASSERT_GT(after.size(), reports);
    EXPECT_EQ(after[reports].state, kStateFailed);
    EXPECT_EQ(after[reports].code, kCodeNotConnected);
}

// A connection the service drops: the library reports 6, the socket reports it and starts a new
// cycle with one lookup attempt, even after failed cycles had lengthened it.
TEST_F(VeltoXTClientSocketTest, LossRestartsWithOneAttempt)
{
    net_.Service("ECHO2").Stop();
    Status status;
    socket_ = CreateClientSocket(Address(L"ECHO2"), nullptr, owner_.get(), true, status);
    ASSERT_TRUE(socket_);
    ASSERT_TRUE(owner_->WaitForState(kStateFailed, 1, kLong));  // a cycle ran out
    net_.Service("ECHO2").Start();
    ASSERT_TRUE(owner_->WaitForState(kStateConnected, 1, kLong));
    EXPECT_GT(socket_->GetCycleLength(), 1u);

    std::size_t fails = 0;
    std::size_t starts = 0;
    for (const compat_test::StateReport& report : owner_->Reports()) {
        fails += report.state == kStateFailed ? 1 : 0;
        starts += report.state == kStateConnectStarted ? 1 : 0;
    }
    ASSERT_TRUE(net_.Service("ECHO2").WaitForConnections(1, kLong));  // the service's side is up too
    net_.Service("ECHO2").DropConnections();
    ASSERT_TRUE(owner_->WaitForState(kStateFailed, fails + 1, kLong));
    // The 6 is reported (without the socket's lock) before the cycle is reset; the restart's 0
    // comes after it.
    ASSERT_TRUE(owner_->WaitForState(kStateConnectStarted, starts + 1, kLong));
    EXPECT_EQ(socket_->GetCycleLength(), 1u);
    ASSERT_TRUE(owner_->WaitForState(kStateConnected, 2, kLong));
    EXPECT_EQ(socket_->GetProtocol(status), 2);
}

// A send the library refuses as would-block (the sink has stopped reading) is sent again
// blocking: the sender waits instead of failing, and every message arrives once the sink reads.
TEST_F(VeltoXTClientSocketTest, SendRefusedAsWouldBlockIsSentAgainBlocking)
{
    ASSERT_NE(Connect(L"SINK"), nullptr);
    simnet::SimService& sink = net_.Service("SINK");
    sink.SetStalled(true);
    constexpr int kMessages = 48;
    const std::vector<std::uint8_t> big(1 << 20, 0x5A);  // 48 MiB: far beyond any buffer
    std::vector<std::uint32_t> codes(kMessages, 1);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i) {
            Status s;
            socket_->Send(BufferView(big.data(), static_cast<std::uint32_t>(big.size())), true, s);
            codes[i] = CodeOf(s);
        }
        SetEvent(done);
    });
    // The stalled sink cannot take it all: the sender blocks rather than coming back refused.
    EXPECT_EQ(WaitForSingleObject(done, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    sink.SetStalled(false);
    EXPECT_EQ(WaitForSingleObject(done, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    sender.join();
    CloseHandle(done);
    for (int i = 0; i < kMessages; ++i)
        EXPECT_EQ(codes[i], 0u) << i;
    EXPECT_TRUE(sink.WaitForMessagesReceived(kMessages, kLong));
}

}  // namespace
}  // namespace compat_xt_test
