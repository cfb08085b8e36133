// The socket manager's lifetime: sockets without a manager, and a manager released while sockets
// still wait for their lookup.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <vector>

#include "RecordingOwner.h"
#include "TestNetwork.h"
#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/vks/RefPtr.h"

namespace compat_test {
namespace {

using namespace qv::veltoXT::compat;
using qv::vks::RefPtr;
using qv::vks::Status;

constexpr std::chrono::milliseconds kLong{10000};

std::uint32_t CodeOf(const Status& status) { return static_cast<std::uint32_t>(status.Code()); }

TEST(ClientSocketManagerTest, WithoutManagerSocketsAndQueriesFail)
{
    RefPtr<RecordingOwner> owner(new RecordingOwner());
    Status status;
    RefPtr<ClientSocket> socket =
        CreateClientSocket(Address(L"plant1", L"proc", L"ECHO"), nullptr, owner.get(), true, status);
    EXPECT_FALSE(socket);
    EXPECT_EQ(CodeOf(status), kCodeNoManager);
    const std::vector<StateReport> reports = owner->Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].state, kStateFailed);
    EXPECT_EQ(reports[1].state, kStateClosed);
    for (const StateReport& report : reports) {
        EXPECT_EQ(report.code, kCodeAbort);
        EXPECT_EQ(report.thread, GetCurrentThreadId());
    }
    EXPECT_TRUE(owner->WaitForSoleReference(kLong));

    EXPECT_FALSE(GetServiceQuery(qv::vks::StringBase<>(L"plant1"), status));
    EXPECT_EQ(CodeOf(status), kCodeNoManager);
}

TEST(ClientSocketManagerTest, ReleasingTheLastManagerWhileLookupsArePending)
{
    TestNetwork network;
    Status status;
    RefPtr<ClientSocketManager> manager = AcquireClientSocketManager(status);
    ASSERT_TRUE(manager);
    EXPECT_EQ(AcquireClientSocketManager(status).get(), manager.get());

    // Two sockets whose service is never found: one the test keeps, one only the lookup holds.
    RefPtr<RecordingOwner> keptOwner(new RecordingOwner());
    RefPtr<RecordingOwner> droppedOwner(new RecordingOwner());
    RefPtr<ClientSocket> kept =
        CreateClientSocket(Address(L"plant1", L"proc", L"NOSUCH"), nullptr, keptOwner.get(), true, status);
    ASSERT_TRUE(kept);
    RefPtr<ClientSocket> dropped =
        CreateClientSocket(Address(L"plant1", L"proc", L"NOSUCH"), nullptr, droppedOwner.get(), true, status);
    ASSERT_TRUE(dropped);
    dropped.reset();

    // The manager joins its thread and lets go of the waiting sockets.
    manager.reset();
    EXPECT_TRUE(droppedOwner->WaitForSoleReference(kLong));
    EXPECT_FALSE(GetServiceQuery(qv::vks::StringBase<>(L"plant1"), status));
    EXPECT_EQ(CodeOf(status), kCodeNoManager);

    // A socket of the old manager can still be closed.
    kept->Close(status);
    EXPECT_EQ(keptOwner->States().back(), kStateClosed);
    kept.reset();
    EXPECT_TRUE(keptOwner->WaitForSoleReference(kLong));

    // A new manager starts afresh.
    manager = AcquireClientSocketManager(status);
    ASSERT_TRUE(manager);
    RefPtr<RecordingOwner> owner(new RecordingOwner());
    RefPtr<ClientSocket> socket =
        CreateClientSocket(Address(L"plant1", L"proc", L"ECHO"), nullptr, owner.get(), true, status);
    ASSERT_TRUE(socket);
    EXPECT_TRUE(owner->WaitForState(kStateConnected, 1, kLong));
    socket->Close(status);
}

// The last manager reference can go on the lookup thread itself: a closed socket it lets go was
// the last holder of an owner that held the manager. The manager is then destroyed on that thread,
// which cannot join itself, and still lets go of the other waiting sockets.
TEST(ClientSocketManagerTest, LastManagerReleasedOnTheLookupThread)
{
    TestNetwork network;
    Status status;
    RefPtr<ClientSocketManager> manager = AcquireClientSocketManager(status);
    ASSERT_TRUE(manager);
    RefPtr<RecordingOwner> holder(new RecordingOwner());
    holder->Keep(manager);
    RefPtr<RecordingOwner> other(new RecordingOwner());
    RefPtr<ClientSocket> closed =
        CreateClientSocket(Address(L"plant1", L"proc", L"NOSUCH"), nullptr, holder.get(), true, status);
    ASSERT_TRUE(closed);
    RefPtr<ClientSocket> waiting =
        CreateClientSocket(Address(L"plant1", L"proc", L"NOSUCH"), nullptr, other.get(), true, status);
    ASSERT_TRUE(waiting);
    manager.reset();
    waiting.reset();
    closed->Close(status);
    closed.reset();
    holder.reset();

    // The lookup's next pass drops the closed socket, and with it the manager.
    EXPECT_TRUE(other->WaitForSoleReference(kLong));

    manager = AcquireClientSocketManager(status);
    ASSERT_TRUE(manager);
    RefPtr<RecordingOwner> owner(new RecordingOwner());
    RefPtr<ClientSocket> socket =
        CreateClientSocket(Address(L"plant1", L"proc", L"ECHO"), nullptr, owner.get(), true, status);
    ASSERT_TRUE(socket);
    EXPECT_TRUE(owner->WaitForState(kStateConnected, 1, kLong));
    socket->Close(status);
}

// A manual-reset event, closed at the end of the scope.
class TestEvent {
public:
    TestEvent()
        : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~TestEvent() { CloseHandle(handle_); }
    TestEvent(const TestEvent&) = delete;
    TestEvent& operator=(const TestEvent&) = delete;
    void Set() { SetEvent(handle_); }
    bool Wait(DWORD ms) { return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

private:
    HANDLE handle_;
};

// Close takes a socket whose lookups fail out of the pending list: the socket lets go of its owner
// at once, while the lookup thread is held up in another socket's callback and makes no pass.
TEST(ClientSocketManagerTest, CloseOfAPendingSocketNeedsNoLookupPass)
{
    TestNetwork network;
    Status status;
    RefPtr<ClientSocketManager> manager = AcquireClientSocketManager(status);
    ASSERT_TRUE(manager);

    // The 4 of a new socket comes on the lookup thread; its hook keeps the thread there until the
    // end of the test (or 30 s, longer than any wait below).
    auto held = std::make_shared<TestEvent>();
    auto letGo = std::make_shared<TestEvent>();
    struct LetGoAtEnd {
        std::shared_ptr<TestEvent> event;
        ~LetGoAtEnd() { event->Set(); }
    } letGoAtEnd{letGo};
    RefPtr<RecordingOwner> blockerOwner(new RecordingOwner());
    blockerOwner->SetHook([held, letGo](const StateReport& report, std::size_t) {
        if (report.state == kStateServiceFound) {
            held->Set();
            letGo->Wait(30000);
        }
    });
    RefPtr<ClientSocket> blocker =
        CreateClientSocket(Address(L"plant1", L"proc", L"ECHO"), nullptr, blockerOwner.get(), true, status);
    ASSERT_TRUE(blocker);
    ASSERT_TRUE(held->Wait(10000));

    RefPtr<RecordingOwner> owner(new RecordingOwner());
    RefPtr<ClientSocket> pending =
        CreateClientSocket(Address(L"plant1", L"proc", L"NOSUCH"), nullptr, owner.get(), true, status);
    ASSERT_TRUE(pending);
    EXPECT_EQ(owner->States(), (std::vector<std::uint32_t>{0, 1, 2}));  // queued, not looked up
    pending->Close(status);
    pending.reset();
    EXPECT_TRUE(owner->WaitForSoleReference(kLong));

    letGo->Set();
    EXPECT_TRUE(blockerOwner->WaitForState(kStateConnected, 1, kLong));
    blocker->Close(status);
    blocker.reset();
    EXPECT_TRUE(blockerOwner->WaitForSoleReference(kLong));
}

}  // namespace
}  // namespace compat_test
