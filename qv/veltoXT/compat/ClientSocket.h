// The one connection object through which the system talks to a remote Velto service. Its owner
// names machine, process and service; the socket has the manager's lookup thread find the
// service, creates the protocol adapter that serves it, forwards sends, and reports every state
// change and received message to the owner. A failed or lost connection starts over by itself
// until the owner closes the socket.
//
// Locks, in the order they may be taken:
//   1. lock_ (recursive): guards every field except query_. Owner callbacks run with every level
//      of it left (ScopedLeaveAll) and references to the owner and the socket held, so that an
//      owner may block in OnReceive (a client waiting for another thread's browse) without
//      stopping the socket's other threads; a debug assertion checks it at each call. The two
//      exceptions are the 6 and 7 of Close, reported with lock_ held on the closing thread.
//      State reports pass one at a time through the report gate (reportDepth_, reportThread_,
//      reportWaiters_, reportDone_): a state is stored and reported by the gate's holder only,
//      so the owner sees the states in the order they were stored; a report waiting for the gate
//      (with lock_ left) gives up once the socket is closed, and Close waits for a report under
//      way on another thread, so that nothing reaches the owner after the 7. OnReceive does not
//      pass the gate: Close never waits for a delivery, which may be the very callback waiting
//      for the closing thread, so a delivery under way may still end after Close has returned.
//      An owner never holds its own lock while it calls into its socket.
//   2. CompatLock: may be taken with lock_ held, never the reverse. query_ is guarded by CompatLock
//      alone, so the manager can attach a query without asking for lock_.
// One level of lock_ is left (ScopedLeave) around the wait step, adapter Close and StartConnect's
// visit to the manager, so a caller further out that holds it too (an adapter's library
// callback) keeps it there.
//
// Threads: the creator's thread (creation, states 0-2, and OnServiceFound when the machine's
// query answers at once), the lookup thread (OnServiceFound, OnLookupFailed and the restart that
// follows), the protocol libraries' threads (the adapters'
// DeliverReceived, ReportState, SignalConnected and the restart after a loss) and any client
// thread calling the interface. After a callback the socket re-examines closed_ and, in the
// adapters, whether the reporting adapter is still the current one.
//
// Ownership: the socket holds its owner for its whole life and owns its adapter; the adapter holds
// the socket, so the cycle is broken when the adapter is dropped (restart or Close). Close also
// takes the socket out of the manager's pending list, so that a socket whose lookups fail is let
// go at once rather than at the lookup thread's next pass.
#pragma once

#include <cstdint>
#include <memory>

#include "qv/veltoXT/compat/IClientSocketNoBlock.h"
#include "qv/veltoXT/compat/IServiceQuery.h"
#include "qv/veltoXT/compat/ISocketOwner.h"
#include "qv/veltoXT/compat/ReconnectSchedule.h"
#include "qv/veltoXT/compat/ServiceAddress.h"
#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/SharedBuffer.h"
#include "qv/vks/Status.h"
#include "qv/vks/osdep/CriticalSection.h"
#include "qv/vks/osdep/Event.h"

struct IUnknown;

namespace qv {
namespace veltoXT {
namespace compat {

class ClientSocketManager;

class ClientSocket final
    : public qv::vks::RefCountedImplementation<IClientSocketNoBlock, qv::vks::RefCountedThreadSafePolicy> {
public:
    ClientSocket(const ServiceAddress& address, IUnknown* context, ISocketOwner& owner);

    // IClientSocketNoBlock.
    void GetState(std::uint32_t& state, qv::vks::Status& lastStatus, std::uint32_t& changeCount,
                  qv::vks::Status& status) override;
    std::uint16_t GetProtocol(qv::vks::Status& status) override;
    std::uint32_t GetHostIPv4(qv::vks::Status& status) override;
    void GetHostAddress(qv::vks::osdep::IPAddress& address, qv::vks::Status& status) override;
    std::uint16_t GetHostPort(qv::vks::Status& status) override;
    std::uint32_t GetPeerIPv4(qv::vks::Status& status) override;
    void GetPeerAddress(qv::vks::osdep::IPAddress& address, qv::vks::Status& status) override;
    std::uint16_t GetPeerPort(qv::vks::Status& status) override;
    qv::vks::RefPtr<ISocketOwner> GetOwner(qv::vks::Status& status) override;
    void Close(qv::vks::Status& status) override;
    void WaitForConnection(std::uint32_t timeoutMs, qv::vks::Status& status) override;
    void SendWait(const BufferView& data, bool waitForConnection, std::uint32_t timeoutMs,
                  qv::vks::Status& status) override;
    void Send(const BufferView& data, bool waitForConnection, qv::vks::Status& status) override;
    void Flush(qv::vks::Status& status) override;
    void SendNoBlock(const qv::vks::SharedBuffer& data, qv::vks::Status& status) override;
    void GetPendingBytes(std::uint32_t& count, qv::vks::Status& status) override;

    // Called by the adapters, from the protocol libraries' threads.
    void DeliverReceived(const BufferView& data, qv::vks::Status& status);
    void ReportState(std::uint32_t state, const qv::vks::Status& stateStatus, qv::vks::Status& status);
    void SignalConnected();
    void SetPendingBuffer(const qv::vks::SharedBuffer& buffer);
    bool IsClosed();
    // Whether adapter is the one the socket uses now (not one a restart or Close has dropped).
    // Lock held.
    bool IsCurrentAdapter(const IClientSocketNoBlock* adapter) const noexcept { return adapter_.get() == adapter; }
    // A connection was lost: the next cycle has one lookup attempt, and the restart backs off
    // (see ReconnectSchedule). Lock held.
    void ResetCycle();
    // The connect sequence: drops the adapter, reports 0, 1, 2 and queues the lookup. Lock held;
    // does nothing once closed.
    void StartConnect();
    // The socket's lock, for the adapters (their fields are guarded by it).
    qv::vks::osdep::CriticalSection& Lock() noexcept { return lock_; }
    // Lock held.
    const ServiceAddress& Address() const noexcept { return address_; }
    IUnknown* Context() const noexcept { return context_; }
    bool IsBlocking() const noexcept { return blocking_; }

    // Called by the manager and its lookup thread.
    void OnServiceFound(std::uint16_t protocol, const qv::vks::osdep::IPAddress& address, std::uint16_t port);
    void OnLookupFailed(const qv::vks::Status& failure);
    // Counts one failed lookup attempt down; true when the cycle has no attempt left. Takes lock_.
    bool CountDownAttempt();
    // Milliseconds until a restart after a failed or lost connection may look the service up
    // again; 0 when it may now. Takes lock_.
    std::uint32_t RetryWaitMs();
    // The attached query, with a reference added; takes CompatLock.
    qv::vks::RefPtr<IServiceQuery> GetQuery();
    // Replaces the attached query; CompatLock held (or taken here).
    void SetQuery(IServiceQuery* query);
    // Whether a query is attached (none once closed); CompatLock held.
    bool HasQuery() const noexcept { return static_cast<bool>(query_); }
    // Fixed before the socket is shared, so readable without the lock.
    ClientSocketManager* Manager() const noexcept { return manager_; }
    bool LegacyAllowed() const noexcept { return legacyAllowed_; }
    bool XtAllowed() const noexcept { return xtAllowed_; }
    const qv::vks::StringBase<>& Machine() const noexcept { return address_.machine; }
    const qv::vks::StringBase<>& Process() const noexcept { return address_.process; }
    const qv::vks::StringBase<>& Service() const noexcept { return address_.service; }

    // Diagnostics: the lookup attempts of the current cycle.
    std::uint32_t GetCycleLength();
    std::uint32_t GetAttemptsLeft();
    // Diagnostics: the current adapter, with a reference added; none before a lookup answered.
    qv::vks::RefPtr<IClientSocketNoBlock> GetAdapter();

private:
    friend qv::vks::RefPtr<ClientSocket> CreateClientSocket(const ServiceAddress&, IUnknown*, ISocketOwner*, bool,
                                                            qv::vks::Status&);
    ~ClientSocket() override;

    class ReportTurn;

    // Passes the report gate, then stores the state and reports it to the owner with lock_ left;
    // false (nothing stored) once closed. Lock held.
    bool NotifyState(std::uint32_t state, const qv::vks::Status& stateStatus);
    // Returns once no other thread is reporting a state, leaving lock_ while it waits. Lock held.
    void WaitForReportGate();
    // Detaches the query and takes the socket out of the manager's pending list (Close, lock_ not
    // held).
    void LeaveLookup();
    // Closes and drops the current adapter and wakes every thread waiting for the connection,
    // which then looks at the socket again. Lock held.
    void DropAdapter(qv::vks::Status& status);
    // Sets and lets go the wake event of the threads in WaitStep. Lock held.
    void WakeWaiters();
    // Waits for the connection. Lock held.
    void WaitStep(std::uint32_t timeoutMs, qv::vks::Status& status);
    // The adapter with a reference added, so that it survives a restart during a call. Lock held.
    qv::vks::RefPtr<IClientSocketNoBlock> CurrentAdapter() const { return adapter_; }
    // The adapter for a question about the connection, or none with the status set:
    // kCodeSocketClosed once closed (closed set), kCodeNotConnected before an adapter. Lock held.
    qv::vks::RefPtr<IClientSocketNoBlock> ConnectedAdapter(qv::vks::Status& status, bool& closed);

    qv::vks::osdep::CriticalSection lock_;
    ClientSocketManager* manager_;
    ServiceAddress address_;
    IUnknown* context_;
    qv::vks::RefPtr<IServiceQuery> query_;  // guarded by CompatLock
    qv::vks::RefPtr<ISocketOwner> owner_;
    qv::vks::RefPtr<IClientSocketNoBlock> adapter_;
    qv::vks::osdep::Event connected_;  // manual reset
    std::uint32_t state_;
    qv::vks::Status lastStatus_;
    std::uint32_t changeCount_;
    qv::vks::SharedBuffer pending_;
    bool closed_;
    bool connectionLost_;
    bool blocking_;
    bool legacyAllowed_;
    bool xtAllowed_;
    ReconnectSchedule schedule_;  // guarded by lock_
    // The report gate (see the head of this file); guarded by lock_.
    std::uint32_t reportDepth_;         // nesting of the report under way on reportThread_; 0: none
    unsigned long reportThread_;        // the thread id of the report under way
    std::uint32_t reportWaiters_;       // reports waiting for the turn
    qv::vks::osdep::Event reportDone_;  // manual reset: set at the end of a turn that was waited for
    // The threads in WaitStep wait for connected_ or wake_; DropAdapter sets wake_ and lets it
    // go, so each drop wakes exactly the waiters of its time. Made by the first waiter; both are
    // guarded by lock_, and each waiter holds its own reference across the wait.
    std::shared_ptr<qv::vks::osdep::Event> wake_;  // manual reset
    std::uint32_t stepWaiters_;                    // threads in WaitStep's wait
};

// Creates a socket for the address and starts its connect sequence: the owner has seen states 0,
// 1 and 2 when this returns. Without a manager the socket is closed at once (the owner sees 6 and
// 7) and the answer is none with kCodeNoManager.
qv::vks::RefPtr<ClientSocket> CreateClientSocket(const ServiceAddress& address, IUnknown* context, ISocketOwner* owner,
                                                 bool allowLegacy, qv::vks::Status& status);

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
