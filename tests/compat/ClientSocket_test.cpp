// The client socket driven against SKSOCK.dll and the simulated network.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "RecordingOwner.h"
#include "TestNetwork.h"
#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/Protocol.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/SharedBuffer.h"
#include "tests/support/Printers.h"

namespace compat_test {
namespace {

using namespace qv::veltoXT::compat;
using qv::vks::RefPtr;
using qv::vks::Status;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kLong{10000};
constexpr std::uint32_t kSuccess = 0;

// Unsigned, so that failure codes with the top bit set compare as 0x80000000 and above, which the
// tests for lost connections and failed queries rely on.
std::uint32_t CodeOf(const Status& status) { return static_cast<std::uint32_t>(status.Code()); }

// Publishes a socket to owner callbacks that may run before CreateClientSocket has returned.
class SocketSlot {
public:
    // Stores a bare pointer without taking a reference, so the test must keep the socket alive for
    // as long as a callback may use it.
    void Set(ClientSocket* socket)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = socket;
        set_.notify_all();
    }
    // Blocks until Set has run, for at most kLong, and then returns null. The predicate makes a
    // Set that came first count too, so the order of the two calls does not matter.
    ClientSocket* Get()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        set_.wait_for(lock, kLong, [&] { return socket_ != nullptr; });
        return socket_;
    }

private:
    std::mutex mutex_;
    std::condition_variable set_;
    ClientSocket* socket_ = nullptr;
};

// Gives each test its own simulated network, manager and owner. Members are destroyed in reverse
// order, so network_, declared first, outlives everything that may still talk to it.
class ClientSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Status status;
        manager_ = AcquireClientSocketManager(status);
        // A fatal failure here skips the test body but not TearDown, which then finds no sockets
        // to close.
        ASSERT_TRUE(manager_);
        owner_ = new RecordingOwner();
    }

    void TearDown() override
    {
        // Tests may already have closed their sockets. A second Close only yields
        // kCodeSocketClosed, so the status is ignored.
        for (auto& socket : sockets_) {
            Status scratch;
            socket->Close(scratch);
        }
        // The sockets are dropped before the manager.
        sockets_.clear();
        manager_.reset();
    }

    // Returns one reference and keeps another in sockets_. A test that waits for the owner to be
    // released must therefore drop both. The owner already receives its first reports inside this
    // call.
    RefPtr<ClientSocket> Create(const wchar_t* machine, const wchar_t* service, RecordingOwner& owner)
    {
        Status status;
        RefPtr<ClientSocket> socket =
            CreateClientSocket(Address(machine, L"proc", service), nullptr, &owner, true, status);
        EXPECT_EQ(CodeOf(status), kSuccess);
        // The fixture's own reference lets TearDown close the socket even when a failed ASSERT
        // leaves the test early.
        if (socket)
            sockets_.push_back(socket);
        return socket;
    }

    // Sends bytes and waits for their echo as message number index.
    void ExpectEcho(ClientSocket& socket, RecordingOwner& owner, std::vector<std::uint8_t> bytes, std::size_t index)
    {
        Status status;
        socket.SendWait(BufferView(bytes.data(), static_cast<std::uint32_t>(bytes.size())), true, 5000, status);
        ASSERT_EQ(CodeOf(status), kSuccess);
        // The index counts from zero, so index 1 needs two recorded messages. Without this check
        // the access below could run past the end of the vector. A failed ASSERT leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(owner.WaitForMessages(index + 1, kLong));
        EXPECT_EQ(owner.Messages()[index], bytes);
    }

    TestNetwork network_;
    RefPtr<ClientSocketManager> manager_;
    RefPtr<RecordingOwner> owner_;
    std::vector<RefPtr<ClientSocket>> sockets_;
};

TEST_F(ClientSocketTest, ConnectsExchangesAndCloses)
{
    RefPtr<ClientSocket> socket = Create(L"plant1", L"ECHO", *owner_);
    ASSERT_TRUE(socket);

    // 0, 1, 2 came on this thread before CreateClientSocket returned.
    std::vector<StateReport> early = owner_->Reports();
    ASSERT_GE(early.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(early[i].state, i);
        EXPECT_EQ(early[i].code, kSuccess);
        EXPECT_EQ(early[i].thread, GetCurrentThreadId());
    }

    ASSERT_TRUE(owner_->WaitForState(kStateConnected, 1, kLong));
    EXPECT_EQ(owner_->States(), (std::vector<std::uint32_t>{0, 1, 2, 4, 5}));
    const std::vector<StateReport> reports = owner_->Reports();
    // 4 on this thread when the first poll's brief wait saw the answer, else on the lookup thread.
    EXPECT_NE(reports[4].thread, GetCurrentThreadId());  // 5 on the library's thread

    Status status;
    std::uint32_t state = 0;
    std::uint32_t changes = 0;
    Status last;
    socket->GetState(state, last, changes, status);
    EXPECT_EQ(state, kStateConnected);
    EXPECT_EQ(changes, 5u);
    EXPECT_EQ(CodeOf(status), kSuccess);

    EXPECT_EQ(socket->GetProtocol(status), 1);
    EXPECT_EQ(socket->GetPeerPort(status), network_.Echo().Port());
    EXPECT_EQ(CodeOf(status), kSuccess);
    const std::uint32_t peer = socket->GetPeerIPv4(status);
    const std::uint8_t loopback[4] = {127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(&peer, loopback, 4), 0);
    qv::vks::osdep::IPAddress peerAddress;
    socket->GetPeerAddress(peerAddress, status);
    EXPECT_EQ(CodeOf(status), kSuccess);
    EXPECT_EQ(peerAddress.family(), qv::vks::osdep::IPAddress::FamilyIPv4);
    EXPECT_EQ(std::memcmp(peerAddress.bytes(), loopback, 4), 0);
    EXPECT_NE(socket->GetHostPort(status), 0);
    EXPECT_EQ(CodeOf(status), kSuccess);
    EXPECT_EQ(socket->GetOwner(status).get(), owner_.get());

    ExpectEcho(*socket, *owner_, {1, 2, 3}, 0);
    const std::uint8_t more[] = {4, 5};
    socket->Send(BufferView(more, 2), true, status);
    ASSERT_EQ(CodeOf(status), kSuccess);
    ASSERT_TRUE(owner_->WaitForMessages(2, kLong));
    EXPECT_EQ(owner_->Messages()[1], (std::vector<std::uint8_t>{4, 5}));
    socket->Flush(status);
    EXPECT_EQ(CodeOf(status), kSuccess);

    // Blocking sockets have no non-blocking sends.
    socket->SendNoBlock(qv::vks::SharedBuffer(more, 2), status);
    EXPECT_EQ(CodeOf(status), kCodeWrongMode);
    std::uint32_t count = 0;
    socket->GetPendingBytes(count, status);
    EXPECT_EQ(CodeOf(status), kCodeWrongMode);

    socket->Close(status);
    EXPECT_EQ(CodeOf(status), kSuccess);
    const std::vector<StateReport> closing = owner_->Reports();
    ASSERT_EQ(closing.size(), 7u);
    for (std::size_t i = 5; i < 7; ++i) {
        EXPECT_EQ(closing[i].state, i == 5 ? kStateFailed : kStateClosed);
        EXPECT_EQ(closing[i].code, kCodeAbort);
        EXPECT_EQ(closing[i].thread, GetCurrentThreadId());
    }

    socket->Close(status);
    EXPECT_EQ(CodeOf(status), kCodeSocketClosed);
    EXPECT_EQ(owner_->Reports().size(), 7u);
    socket->GetState(state, last, changes, status);
    EXPECT_EQ(state, kStateClosed);
    EXPECT_EQ(CodeOf(last), kCodeAbort);
    EXPECT_EQ(changes, 7u);
    EXPECT_EQ(CodeOf(status), kCodeSocketClosed);
    socket->SendWait(BufferView(more, 2), true, 1000, status);
    EXPECT_EQ(CodeOf(status), kCodeSocketClosed);
    EXPECT_EQ(socket->GetProtocol(status), 0xFFFF);
    EXPECT_EQ(CodeOf(status), kCodeSocketClosed);
    EXPECT_FALSE(socket->GetOwner(status));

    // Closed and dropped, the socket lets go of its owner: no cycle through the adapter is left.
    sockets_.clear();
    socket.reset();
    EXPECT_TRUE(owner_->WaitForSoleReference(kLong));
}

// NOSUCH is never found, so the socket stays without a connection through all these checks.
TEST_F(ClientSocketTest, BeforeTheLookupAnswersThereIsNoConnection)
{
    RefPtr<ClientSocket> socket = Create(L"plant1", L"NOSUCH", *owner_);
    ASSERT_TRUE(socket);
    const std::uint8_t byte = 1;
    Status status;

    // With the flag false, the missing connection is reported without waiting for one; the next
    // call passes true and must use up its timeout first.
    socket->SendWait(BufferView(&byte, 1), false, 0, status);
    EXPECT_EQ(CodeOf(status), kCodeNotConnected);

    const Clock::time_point start = Clock::now();
    socket->SendWait(BufferView(&byte, 1), true, 200, status);
    EXPECT_EQ(CodeOf(status), kCodeNotConnected);
    // The bound is 50 ms below the 200 ms timeout, to tolerate timer granularity while still
    // proving that the call waited.
    EXPECT_GE(Clock::now() - start, milliseconds(150));

    EXPECT_EQ(socket->GetProtocol(status), 0xFFFF);
    EXPECT_EQ(CodeOf(status), kSuccess);
    EXPECT_EQ(socket->GetHostIPv4(status), 0u);
    EXPECT_EQ(CodeOf(status), kCodeNotConnected);
    qv::vks::osdep::IPAddress address;
    // Filled in beforehand, so that FamilyNone below proves the failing call cleared the output
    // rather than left it alone.
    address.parse(qv::vks::StringBase<>(L"10.0.0.1"));
    socket->GetPeerAddress(address, status);
    EXPECT_EQ(CodeOf(status), kCodeNotConnected);
    EXPECT_EQ(address.family(), qv::vks::osdep::IPAddress::FamilyNone);
    socket->SendNoBlock(qv::vks::SharedBuffer(&byte, 1), status);
    // The mode is judged before the connection: a blocking socket gives kCodeWrongMode here, not
    // kCodeNotConnected.
    EXPECT_EQ(CodeOf(status), kCodeWrongMode);
}

// A service the machine does not offer: the lookup thread counts one attempt per 500 ms tick, and
// the failed cycle restarts with a longer one (the lengths themselves: ReconnectSchedule_test).
TEST_F(ClientSocketTest, ServiceNotFoundFailsAfterATickAndDoublesTheCycle)
{
    struct Seen {
        SocketSlot slot;
        std::mutex mutex;
        std::vector<std::uint32_t> nextCycles;
        std::vector<Clock::time_point> failedAt;
    };
    auto seen = std::make_shared<Seen>();
    owner_->SetHook([seen](const StateReport& report, std::size_t) {
        if (report.state != kStateFailed || report.code != kCodeServiceNotFound)
            return;
        const std::uint32_t next = seen->slot.Get()->GetCycleLength();
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->failedAt.push_back(Clock::now());
        seen->nextCycles.push_back(next);
    });
    const Clock::time_point start = Clock::now();
    RefPtr<ClientSocket> socket = Create(L"plant1", L"NOSUCH", *owner_);
    ASSERT_TRUE(socket);
    seen->slot.Set(socket.get());

    ASSERT_TRUE(owner_->WaitForState(kStateLookupQueued, 2, kLong));
    Status status;
    socket->Close(status);

    const std::vector<StateReport> reports = owner_->Reports();
    ASSERT_GE(reports.size(), 7u);
    const std::uint32_t expected[] = {0, 1, 2, 6, 0, 1, 2};
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].state, expected[i]);
        EXPECT_EQ(reports[i].code, i == 3 ? kCodeServiceNotFound : kSuccess);
    }
    std::lock_guard<std::mutex> lock(seen->mutex);
    ASSERT_GE(seen->nextCycles.size(), 1u);
    EXPECT_EQ(seen->nextCycles[0], 2u);
    // Ticks are never early.
    auto ms = [](Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
    EXPECT_GE(ms(seen->failedAt[0] - start), 500 - 50);
}

// A machine that no directory serves: the cycle ends with the query's own failure.
TEST_F(ClientSocketTest, UnreachableMachineFailsWithTheQueryStatus)
{
    RefPtr<ClientSocket> socket = Create(L"nowhere", L"ECHO", *owner_);
    ASSERT_TRUE(socket);
    ASSERT_TRUE(owner_->WaitForState(kStateFailed, 1, kLong));
    // Reports 0 to 2 are the states 0, 1 and 2 from creation, so the first failure is at index 3.
    const StateReport failed = owner_->Reports()[3];
    EXPECT_EQ(failed.state, kStateFailed);
    EXPECT_GE(failed.code, 0x80000000u);
    EXPECT_NE(failed.code, kCodeServiceNotFound);

    Status status;
    // Asking for the same machine returns the query the socket uses, so its stored failure can be
    // compared with the code the owner was given.
    RefPtr<IServiceQuery> query = GetServiceQuery(qv::vks::StringBase<>(L"nowhere"), status);
    ASSERT_TRUE(query);
    EXPECT_EQ(query.get(), socket->GetQuery().get());
    EXPECT_FALSE(query->Poll(status));
    EXPECT_EQ(CodeOf(status), failed.code);
}

TEST_F(ClientSocketTest, LostConnectionRestartsAndReconnects)
{
    RefPtr<ClientSocket> socket = Create(L"plant1", L"ECHO", *owner_);
    ASSERT_TRUE(socket);
    ASSERT_TRUE(owner_->WaitForState(kStateConnected, 1, kLong));
    // The client can be connected before the server side has taken up the connection, so both
    // sides are awaited before the drop.
    ASSERT_TRUE(network_.Echo().WaitForConnections(1, kLong));

    // The peer drops the connection: the query can still answer, so the restart connects at once,
    // on the thread that reported the loss, without waiting for the lookup thread.
    network_.Echo().DropConnections();
    ASSERT_TRUE(owner_->WaitForState(kStateConnected, 2, kLong));
    std::vector<StateReport> reports = owner_->Reports();
    // Five reports up to the first connection, one for the loss and five for the reconnection.
    ASSERT_EQ(reports.size(), 11u);
    const std::uint32_t expected[] = {0, 1, 2, 4, 5, 6, 0, 1, 2, 4, 5};
    for (std::size_t i = 0; i < 11; ++i)
        EXPECT_EQ(reports[i].state, expected[i]) << i;
    // Only the failure bit is checked; the exact code of a loss is left open.
    EXPECT_GE(reports[5].code, 0x80000000u);
    // Reports 6 to 9 are the states 0, 1, 2 and 4 of the restart and must share the thread of the
    // loss. The final 5 at index 10 is left out, as it reports the connection being made.
    for (std::size_t i = 6; i <= 9; ++i)
        EXPECT_EQ(reports[i].thread, reports[5].thread) << i;
    // The restart after a loss found the service at once, so no failed lookup has doubled the
    // cycle.
    EXPECT_EQ(socket->GetCycleLength(), 1u);
    ExpectEcho(*socket, *owner_, {9}, 0);

    // The service goes away and comes back: the socket keeps trying until it is there again.
    network_.Echo().Stop();
    // The counts run over the whole life of the owner: the dropped connection was the first
    // failure, the stopped service is the second.
    ASSERT_TRUE(owner_->WaitForState(kStateFailed, 2, kLong));
    network_.Echo().Start();
    ASSERT_TRUE(owner_->WaitForState(kStateConnected, 3, kLong));
    ExpectEcho(*socket, *owner_, {10, 11}, 1);
}

// A listed service that refuses every connection, or drops it as soon as it is made: the first
// restart is immediate (above), the next ones really wait 50 and 100 ms instead of reconnecting in
// a busy loop (the whole back-off: ReconnectSchedule_test).
TEST_F(ClientSocketTest, RestartsAfterQuickFailuresBackOff)
{
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drops" : "refuses");
        RefPtr<RecordingOwner> owner(new RecordingOwner());
        auto attempts = std::make_shared<std::vector<Clock::time_point>>();
        auto mutex = std::make_shared<std::mutex>();
        owner->SetHook([attempts, mutex](const StateReport& report, std::size_t) {
            if (report.state == kStateServiceFound) {
                std::lock_guard<std::mutex> lock(*mutex);
                attempts->push_back(Clock::now());
            }
        });
        simnet::SimService& echo = network_.Echo();
        echo.SetRefuse(!drop);
        std::atomic<bool> stop{false};
        std::thread dropper([&] {
            while (drop && !stop)
                if (echo.WaitForConnections(1, milliseconds(20)))
                    echo.DropConnections();
        });
        RefPtr<ClientSocket> socket = Create(L"plant1", L"ECHO", *owner);
        ASSERT_TRUE(socket);
        const bool sawFour = owner->WaitForState(kStateServiceFound, 4, kLong);
        Status status;
        socket->Close(status);
        stop = true;
        dropper.join();
        echo.SetRefuse(false);
        ASSERT_TRUE(sawFour);

        std::lock_guard<std::mutex> lock(*mutex);
        // Waits are never early: attempt k+2 comes at least 50 * 2^k ms after k+1.
        auto ms = [](Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
        const long long least[] = {50, 100};
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_GE(ms((*attempts)[k + 2] - (*attempts)[k + 1]), least[k] - 1) << k;
    }
}

TEST_F(ClientSocketTest, MachineNamesDifferingInCaseShareOneQuery)
{
    RefPtr<RecordingOwner> other(new RecordingOwner());
    RefPtr<ClientSocket> lower = Create(L"plant1", L"ECHO", *owner_);
    RefPtr<ClientSocket> upper = Create(L"PLANT1", L"ECHO", *other);
    ASSERT_TRUE(lower && upper);
    ASSERT_TRUE(owner_->WaitForState(kStateConnected, 1, kLong));
    ASSERT_TRUE(other->WaitForState(kStateConnected, 1, kLong));

    // Holding this reference keeps the query alive, so equal addresses below really mean the same
    // object.
    RefPtr<IServiceQuery> query = lower->GetQuery();
    ASSERT_TRUE(query);
    EXPECT_EQ(upper->GetQuery().get(), query.get());
    Status status;
    EXPECT_EQ(GetServiceQuery(qv::vks::StringBase<>(L"Plant1"), status).get(), query.get());
    EXPECT_NE(GetServiceQuery(qv::vks::StringBase<>(L"plant2"), status).get(), query.get());
    // The query is shared but the connections are not: the echo reaches the owner of the socket
    // that sent it.
    ExpectEcho(*upper, *other, {42}, 0);
}

// A socket to a machine whose query has answered (another socket keeps it) is looked up and
// connecting before CreateClientSocket returns, without a pass of the lookup thread.
TEST_F(ClientSocketTest, AMachineWhoseQueryAnsweredIsLookedUpOnTheCreatingThread)
{
    RefPtr<ClientSocket> first = Create(L"plant1", L"ECHO", *owner_);
    ASSERT_TRUE(first);
    ASSERT_TRUE(owner_->WaitForState(kStateConnected, 1, kLong));

    RefPtr<RecordingOwner> other(new RecordingOwner());
    RefPtr<ClientSocket> second = Create(L"PLANT1", L"ECHO", *other);
    ASSERT_TRUE(second);
    const std::vector<StateReport> early = other->Reports();
    ASSERT_GE(early.size(), 4u);
    EXPECT_EQ(early[3].state, kStateServiceFound);
    EXPECT_EQ(early[3].thread, GetCurrentThreadId());
    EXPECT_EQ(second->GetQuery().get(), first->GetQuery().get());
    ExpectEcho(*second, *other, {7}, 0);
}

// Close from each state: the owner sees the states up to that one, then 6 and 7, and nothing
// after; the socket then lets go of its owner.
TEST_F(ClientSocketTest, CloseFromEveryState)
{
    enum Where { kFromTest, kInCallback };
    struct Case {
        const char* name;
        // The last entry is the state in which Close is called.
        std::vector<std::uint32_t> before;  // states reported before Close
        Where where;
        bool dropConnection;  // the peer drops the connection after state 5
    };
    const Case cases[] = {
        {"lookup queued", {0, 1, 2}, kFromTest, false},
        {"service found", {0, 1, 2, 4}, kInCallback, false},
        {"connected", {0, 1, 2, 4, 5}, kFromTest, false},
        {"lost", {0, 1, 2, 4, 5, 6}, kInCallback, true},
        {"restart started", {0, 1, 2, 4, 5, 6, 0}, kInCallback, true},
        {"restart queued", {0, 1, 2, 4, 5, 6, 0, 1, 2}, kInCallback, true},
    };
    // A directory that answers later than a first poll waits, so that no lookup of a new socket is
    // answered inside CreateClientSocket: the hook needs the socket, which the test has only once
    // CreateClientSocket returned.
    network_.Machine().Directory().SetDelay(std::chrono::milliseconds(200));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<RecordingOwner> owner(new RecordingOwner());
        auto slot = std::make_shared<SocketSlot>();
        // For "restart queued" there are nine states, so Close runs in report 8, the second time
        // state 2 is seen.
        const std::size_t closeAt = c.before.size() - 1;
        if (c.where == kInCallback) {
            owner->SetHook([slot, closeAt](const StateReport&, std::size_t index) {
                // Matched by position, not by state, because the states repeat after a restart.
                if (index == closeAt) {
                    // Without the socket in time the close is missed, and the wait for 7 below fails.
                    if (ClientSocket* socket = slot->Get()) {
                        Status status;
                        socket->Close(status);
                    }
                }
            });
        }
        // Only "lookup queued" has three states. It asks for a service that is not found, so the
        // socket cannot move on to state 4 before the test closes it.
        const wchar_t* service = c.before.size() == 3 ? L"NOSUCH" : L"ECHO";
        RefPtr<ClientSocket> socket = Create(L"plant1", service, *owner);
        ASSERT_TRUE(socket);
        slot->Set(socket.get());
        // "service found" closes in state 4 and never connects, so waiting for state 5 would only
        // time out.
        if (c.before.size() >= 5) {
            ASSERT_TRUE(owner->WaitForState(kStateConnected, 1, kLong));
        }
        if (c.dropConnection) {
            ASSERT_TRUE(network_.Echo().WaitForConnections(1, kLong));
            network_.Echo().DropConnections();
        }
        if (c.where == kFromTest) {
            Status status;
            socket->Close(status);
        }
        // A Close made in a callback runs on another thread, so its end has to be awaited.
        ASSERT_TRUE(owner->WaitForState(kStateClosed, 1, kLong));

        sockets_.clear();
        socket.reset();
        // Once the test holds the only reference, no further callback can arrive. The reports read
        // below are final, which is what proves that nothing follows state 7.
        ASSERT_TRUE(owner->WaitForSoleReference(kLong));
        std::vector<std::uint32_t> expected = c.before;
        expected.push_back(kStateFailed);
        expected.push_back(kStateClosed);
        EXPECT_EQ(owner->States(), expected);
        const std::vector<StateReport> reports = owner->Reports();
        // Checked from the end because "lost" has two reports of state 6: the loss itself, then
        // the one from Close with kCodeAbort.
        EXPECT_EQ(reports[reports.size() - 2].code, kCodeAbort);
        EXPECT_EQ(reports.back().code, kCodeAbort);
    }
}

// Many sockets on several threads: losses, sends and closes racing each other end with every
// socket closed and released, and every owner having seen its states in order.
TEST_F(ClientSocketTest, ConcurrentSocketsSurviveLossesAndCloses)
{
    constexpr std::size_t kSockets = 8;
    std::vector<RefPtr<RecordingOwner>> owners;
    std::vector<RefPtr<ClientSocket>> sockets;
    for (std::size_t i = 0; i < kSockets; ++i) {
        owners.emplace_back(new RecordingOwner());
        // Alternating the spelling makes sockets with differently written machine names share one
        // query under load.
        sockets.push_back(Create(i % 2 ? L"PLANT1" : L"plant1", L"ECHO", *owners.back()));
        ASSERT_TRUE(sockets.back());
    }
    // Every drop leads to one more connection, so in round n each owner must have reached state 5
    // n times.
    for (std::size_t round = 1; round <= 3; ++round) {
        for (auto& owner : owners)
            ASSERT_TRUE(owner->WaitForState(kStateConnected, round, kLong));
        std::vector<std::thread> senders;
        for (std::size_t i = 0; i < kSockets; ++i) {
            // The index is captured by value because it changes while the threads run. The round
            // can be a reference, as all senders are joined before it changes.
            senders.emplace_back([&, i] {
                // Distinct for each round and socket: round 2, socket 3 sends 35.
                const std::uint8_t byte = static_cast<std::uint8_t>(round * 16 + i);
                Status status;
                sockets[i]->SendWait(BufferView(&byte, 1), true, 5000, status);
            });
        }
        for (auto& sender : senders)
            sender.join();
        // Messages add up over the rounds, one per round. The arrival of the echo is the check, so
        // the status of the send is not looked at.
        for (std::size_t i = 0; i < kSockets; ++i)
            ASSERT_TRUE(owners[i]->WaitForMessages(round, kLong)) << i;
        // No drop after the last round: the next one is saved for racing with the closes.
        if (round < 3)
            network_.Echo().DropConnections();
    }

    std::vector<std::thread> closers;
    for (auto& socket : sockets) {
        // Each thread captures its own reference, so the socket stays alive until its Close has
        // returned.
        closers.emplace_back([socket] {
            Status status;
            socket->Close(status);
        });
    }
    network_.Echo().DropConnections();
    for (auto& closer : closers)
        closer.join();
    // Both vectors hold references, and either one would keep the sockets from being released.
    sockets.clear();
    sockets_.clear();

    for (auto& owner : owners) {
        ASSERT_TRUE(owner->WaitForSoleReference(kLong));
        // Every report follows from the one before it.
        const std::vector<std::uint32_t> states = owner->States();
        ASSERT_GE(states.size(), 2u);
        EXPECT_EQ(states[0], kStateConnectStarted);
        EXPECT_EQ(states[states.size() - 2], kStateFailed);
        EXPECT_EQ(states.back(), kStateClosed);
        // Leaves out the final 6 and 7, since Close may cut in after any state: closing just after
        // a loss gives 6, 6, 7, and 6 to 6 is no regular step. Writing k + 2 < size avoids
        // unsigned wraparound.
        for (std::size_t k = 1; k + 2 < states.size(); ++k) {
            const std::uint32_t from = states[k - 1];
            const std::uint32_t to = states[k];
            // Besides the straight path 0, 1, 2, 4, 5, a lookup may fail (2 to 6), a connection
            // may fail (4 to 6) or be lost (5 to 6), and a restart leads from 6 to 0.
            const bool step = (from == 0 && to == 1) || (from == 1 && to == 2) || (from == 2 && to == 4) ||
                              (from == 2 && to == 6) || (from == 4 && to == 5) || (from == 4 && to == 6) ||
                              (from == 5 && to == 6) || (from == 6 && to == 0);
            EXPECT_TRUE(step) << from << " -> " << to << " at " << k;
        }
    }
}

// An owner that blocks in a state report (the 5, on the library's thread) holds up no other caller
// of its socket; a Close meanwhile waits for that report, so the owner still hears nothing after
// the 7, and its 6 and 7 come once the 5 has returned.
TEST_F(ClientSocketTest, AnOwnerBlockedInAReportHoldsNoOtherCallerUp)
{
    struct Gate {
        HANDLE inReport = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::mutex mutex;
        std::vector<std::uint32_t> ended;  // states whose callback has returned, in that order
        ~Gate()
        {
            CloseHandle(inReport);
            CloseHandle(letGo);
            CloseHandle(answered);
        }
    };
    auto gate = std::make_shared<Gate>();
    struct LetGoAtEnd {
        std::shared_ptr<Gate> gate;
        ~LetGoAtEnd() { SetEvent(gate->letGo); }
    } letGoAtEnd{gate};
    owner_->SetHook([gate](const StateReport& report, std::size_t) {
        if (report.state == kStateConnected) {
            SetEvent(gate->inReport);
            WaitForSingleObject(gate->letGo, 30000);
        }
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->ended.push_back(report.state);
    });
    RefPtr<ClientSocket> socket = Create(L"plant1", L"ECHO", *owner_);
    ASSERT_TRUE(socket);
    ASSERT_EQ(WaitForSingleObject(gate->inReport, 10000), static_cast<DWORD>(WAIT_OBJECT_0));

    // The socket answers another thread while its owner is inside the report.
    auto answered = std::make_shared<std::atomic<std::uint32_t>>(0xFFFFFFFFu);
    std::thread asker([socket, answered, gate] {
        std::uint32_t state = 0;
        std::uint32_t changes = 0;
        Status last;
        Status status;
        socket->GetState(state, last, changes, status);
        *answered = state;
        SetEvent(gate->answered);
    });
    const bool answeredInTime = WaitForSingleObject(gate->answered, 5000) == WAIT_OBJECT_0;
    if (!answeredInTime) {
        SetEvent(gate->letGo);
        asker.join();
        FAIL() << "GetState waited for the owner's callback";
    }
    asker.join();
    EXPECT_EQ(answered->load(), kStateConnected);  // stored before its report

    // A Close on another thread marks the socket closed, then waits for the 5 to end.
    std::thread closer([socket] {
        Status status;
        socket->Close(status);
    });
    // Nothing signals that Close has reached its wait; its closed flag, set just before, shows it.
    const Clock::time_point start = Clock::now();
    while (!socket->IsClosed() && Clock::now() - start < kLong)
        Sleep(1);
    SetEvent(gate->letGo);
    closer.join();
    EXPECT_EQ(owner_->States(), (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6, 7}));
    std::lock_guard<std::mutex> lock(gate->mutex);
    EXPECT_EQ(gate->ended, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6, 7}));
}

// An exception from an owner callback stops at the library's boundary; the connection goes on.
TEST_F(ClientSocketTest, OwnerExceptionDoesNotReachTheLibrary)
{
    // The owner records a message before it throws, so ExpectEcho still sees it. The second echo
    // and the absence of state 6 show that the connection survived.
    owner_->SetThrowOnReceive(true);
    RefPtr<ClientSocket> socket = Create(L"plant1", L"ECHO", *owner_);
    ASSERT_TRUE(socket);
    ExpectEcho(*socket, *owner_, {1}, 0);
    ExpectEcho(*socket, *owner_, {2}, 1);
    EXPECT_EQ(owner_->States(), (std::vector<std::uint32_t>{0, 1, 2, 4, 5}));
}

TEST_F(ClientSocketTest, ListsTheServicesOfAMachine)
{
    RefPtr<ClientSocket> socket = Create(L"plant1", L"ECHO", *owner_);
    ASSERT_TRUE(socket);
    // State 4 means the shared query has answered.
    ASSERT_TRUE(owner_->WaitForState(kStateServiceFound, 1, kLong));
    Status status;
    RefPtr<IServiceQuery> query = GetServiceQuery(qv::vks::StringBase<>(L"PLANT1"), status);
    ASSERT_TRUE(query);
    ASSERT_TRUE(query->Poll(status));
    qv::vks::Vector<ServiceInfo> services;
    query->GetServices(services, false, false, status);
    ASSERT_EQ(CodeOf(status), kSuccess);
    ASSERT_EQ(services.size(), 1u);
    const ServiceInfo& echo = services[0];
    EXPECT_EQ(echo.process, qv::vks::StringBase<>(L"proc"));
    EXPECT_EQ(echo.service, qv::vks::StringBase<>(L"ECHO"));
    ASSERT_EQ(echo.list1.size(), 2u);
    EXPECT_EQ(echo.list1[1], 8);
    EXPECT_EQ(echo.text1, qv::vks::StringBase<>(L"first text"));
    ASSERT_EQ(echo.data.size(), 3u);
    EXPECT_EQ(echo.data.data()[2], 3);

    std::uint16_t protocol = 0;
    std::uint16_t port = 0;
    qv::vks::osdep::IPAddress address;
    query->Lookup(qv::vks::StringBase<>(L"proc"), qv::vks::StringBase<>(L"ECHO"), protocol, address, port, status);
    EXPECT_EQ(CodeOf(status), kSuccess);
    EXPECT_EQ(protocol, 1);
    EXPECT_EQ(port, network_.Echo().Port());
    query->LookupWithProtocol(qv::vks::StringBase<>(L"proc"), qv::vks::StringBase<>(L"NOSUCH"), kProtocolLegacy,
                              address, port, status);
    // The code is the answering library's (0x8ABC0011 from the legacy one; XT passes its own).
    EXPECT_TRUE(status.Failed());
}

}  // namespace
}  // namespace compat_test
