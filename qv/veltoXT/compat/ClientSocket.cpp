#include "qv/veltoXT/compat/ClientSocket.h"

#include <windows.h>
#include <unknwn.h>

#include <exception>
#include <memory>
#include <vector>

#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/CompatLock.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/Protocol.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ScopedLeave.h"
#include "qv/veltoXT/compat/VeltoClientSocket.h"
#include "qv/veltoXT/compat/VeltoXTClientSocket.h"
#include "qv/vks/exception/ExceptionToErrorCode.h"
#include "qv/vks/exception/ReportUnexpectedException.h"
#include "qv/vks/osdep/DebugAssert.h"

#define QV_SOURCE "qv\\veltoXT\\compat\\ClientSocket"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::osdep::CriticalSectionGuard;
using qv::vks::osdep::IPAddress;

namespace {

constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
// What the address questions answer once the socket is closed.
constexpr std::uint32_t kClosedIPv4 = 0xFFFFu;
constexpr std::uint16_t kClosedPort = 0xFFFF;

void SetCode(Status& status, std::uint32_t code) { status.SetFailure(code); }

}  // namespace

// The calling thread's turn at the report gate, from the store of a state to the end of its
// callback: nested turns of the same thread count up. The event is touched only when a report
// waits (see WaitForReportGate). Lock held on entry and on exit.
class ClientSocket::ReportTurn {
public:
    explicit ReportTurn(ClientSocket& socket) noexcept
        : socket_(socket)
    {
        if (socket_.reportDepth_++ == 0)
            socket_.reportThread_ = GetCurrentThreadId();
    }
    ~ReportTurn()
    {
        if (--socket_.reportDepth_ != 0)
            return;
        socket_.reportThread_ = 0;
        if (socket_.reportWaiters_ == 0)
            return;
        try {
            socket_.reportDone_.Set();
        } catch (const std::exception& e) {
            // A waiter would wait for ever: nothing here can mend that, so it is reported.
            qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        }
    }
    ReportTurn(const ReportTurn&) = delete;
    ReportTurn& operator=(const ReportTurn&) = delete;

private:
    ClientSocket& socket_;
};

ClientSocket::ClientSocket(const ServiceAddress& address, IUnknown* context, ISocketOwner& owner)
    : manager_(nullptr),
      address_(address),
      context_(context),
      owner_(&owner),
      connected_(true, false),
      state_(kStateCreated),
      changeCount_(0),
      closed_(false),
      connectionLost_(false),
      blocking_(true),
      legacyAllowed_(false),
      xtAllowed_(false),
      reportDepth_(0),
      reportThread_(0),
      reportWaiters_(0),
      reportDone_(true, false),
      stepWaiters_(0)
{
    if (context_)
        context_->AddRef();
}

ClientSocket::~ClientSocket()
{
    // Context() hands out the pointer without a reference, so the context is released last, once
    // the adapter that may use it has been let go.
    pending_.clear();
    adapter_.reset();
    owner_.reset();
    query_.reset();
    if (context_)
        context_->Release();
}

// ---- interface -------------------------------------------------------------------------------

void ClientSocket::GetState(std::uint32_t& state, Status& lastStatus, std::uint32_t& changeCount, Status& status)
{
    CriticalSectionGuard guard(lock_);
    // The counter and the last status are filled in for a closed socket too, so a caller can still
    // learn how it ended although the call itself fails.
    changeCount = changeCount_;
    lastStatus = lastStatus_;
    if (closed_) {
        state = kStateClosed;
        SetCode(status, kCodeSocketClosed);
        return;
    }
    state = state_;
    status.SetSuccess();
}

std::uint16_t ClientSocket::GetProtocol(Status& status)
{
    CriticalSectionGuard guard(lock_);
    if (closed_) {
        SetCode(status, kCodeSocketClosed);
        return kProtocolUnknown;
    }
    status.SetSuccess();
    RefPtr<IClientSocketNoBlock> adapter = CurrentAdapter();
    return adapter ? adapter->GetProtocol(status) : kProtocolUnknown;
}

RefPtr<IClientSocketNoBlock> ClientSocket::ConnectedAdapter(Status& status, bool& closed)
{
    // The separate closed flag lets the numeric getters choose their fallback value: 0xFFFF for a
    // closed socket, 0 for one that has no adapter yet. When an adapter is returned the status is
    // left untouched, for the adapter's own call to fill in.
    closed = closed_;
    if (closed_) {
        SetCode(status, kCodeSocketClosed);
        return nullptr;
    }
    RefPtr<IClientSocketNoBlock> adapter = CurrentAdapter();
    if (!adapter)
        SetCode(status, kCodeNotConnected);
    return adapter;
}

std::uint32_t ClientSocket::GetHostIPv4(Status& status)
{
    CriticalSectionGuard guard(lock_);
    bool closed = false;
    RefPtr<IClientSocketNoBlock> adapter = ConnectedAdapter(status, closed);
    return adapter ? adapter->GetHostIPv4(status) : (closed ? kClosedIPv4 : 0u);
}

void ClientSocket::GetHostAddress(IPAddress& address, Status& status)
{
    // Cleared before any check, so that a call that fails for want of an adapter leaves an empty
    // address and not the caller's old one.
    address.clear();
    CriticalSectionGuard guard(lock_);
    bool closed = false;
    if (RefPtr<IClientSocketNoBlock> adapter = ConnectedAdapter(status, closed))
        adapter->GetHostAddress(address, status);
}

std::uint16_t ClientSocket::GetHostPort(Status& status)
{
    CriticalSectionGuard guard(lock_);
    bool closed = false;
    RefPtr<IClientSocketNoBlock> adapter = ConnectedAdapter(status, closed);
    return adapter ? adapter->GetHostPort(status) : (closed ? kClosedPort : std::uint16_t{0});
}

std::uint32_t ClientSocket::GetPeerIPv4(Status& status)
{
    CriticalSectionGuard guard(lock_);
    bool closed = false;
    RefPtr<IClientSocketNoBlock> adapter = ConnectedAdapter(status, closed);
    return adapter ? adapter->GetPeerIPv4(status) : (closed ? kClosedIPv4 : 0u);
}

void ClientSocket::GetPeerAddress(IPAddress& address, Status& status)
{
    address.clear();
    CriticalSectionGuard guard(lock_);
    bool closed = false;
    if (RefPtr<IClientSocketNoBlock> adapter = ConnectedAdapter(status, closed))
        adapter->GetPeerAddress(address, status);
}

std::uint16_t ClientSocket::GetPeerPort(Status& status)
{
    CriticalSectionGuard guard(lock_);
    bool closed = false;
    RefPtr<IClientSocketNoBlock> adapter = ConnectedAdapter(status, closed);
    return adapter ? adapter->GetPeerPort(status) : (closed ? kClosedPort : std::uint16_t{0});
}

RefPtr<ISocketOwner> ClientSocket::GetOwner(Status& status)
{
    CriticalSectionGuard guard(lock_);
    if (closed_) {
        SetCode(status, kCodeSocketClosed);
        return nullptr;
    }
    status.SetSuccess();
    return owner_;
}

void ClientSocket::Close(Status& status)
{
    {
        CriticalSectionGuard guard(lock_);
        if (closed_) {
            SetCode(status, kCodeSocketClosed);
            return;
        }
        closed_ = true;
        state_ = kStateClosed;
        lastStatus_.SetFailure(kCodeAbort);
        changeCount_ += 2;
        // No report starts from now on; one under way on another thread ends first, so that the
        // owner hears nothing after the 7. A report of this thread (Close from inside its
        // callback) is not waited for.
        WaitForReportGate();
        {
            // Both reports run with lock_ held.
            RefPtr<ISocketOwner> owner = owner_;
            owner->OnStateChange(kStateFailed, lastStatus_, status);
            owner->OnStateChange(kStateClosed, lastStatus_, status);
        }
        // The event stays set from now on (DropAdapter sets it and, once closed, leaves it set):
        // every waiter wakes and sees the close instead of waiting for ever.
        DropAdapter(status);
    }
    LeaveLookup();
}

void ClientSocket::LeaveLookup()
{
    std::vector<RefPtr<ClientSocket>> unqueued;
    {
        // After lock_ was left: CompatLock is never held when a socket's lock is requested.
        CriticalSectionGuard compat(CompatLock());
        SetQuery(nullptr);
        if (ClientSocketManager::IsLive(manager_))
            manager_->Unqueue(*this, unqueued);
    }
    // The pending list's references go here, without CompatLock (a socket's last reference may
    // take its owner, and with it a manager, along).
}

void ClientSocket::WaitForConnection(std::uint32_t timeoutMs, Status& status)
{
    CriticalSectionGuard guard(lock_);
    WaitStep(timeoutMs, status);
}

void ClientSocket::SendWait(const BufferView& data, bool waitForConnection, std::uint32_t timeoutMs, Status& status)
{
    CriticalSectionGuard guard(lock_);
    // After Close the event stays set, so a closed socket skips the wait and is caught by the
    // closed_ check below.
    if (waitForConnection && !connected_.IsSet()) {
        WaitStep(timeoutMs, status);
        if (status.Failed())
            return;
    }
    if (closed_) {
        SetCode(status, kCodeSocketClosed);
        return;
    }
    if (!blocking_) {
        SetCode(status, kCodeWrongMode);
        return;
    }
    RefPtr<IClientSocketNoBlock> adapter = CurrentAdapter();
    if (!adapter) {
        SetCode(status, kCodeNotConnected);
        return;
    }
    // The adapter is told not to wait, because any waiting the caller asked for has been done
    // above.
    adapter->Send(data, false, status);
}

void ClientSocket::Send(const BufferView& data, bool waitForConnection, Status& status)
{
    SendWait(data, waitForConnection, kWaitForever, status);
}

// Follows the same steps as SendWait, except that it waits for a missing connection without being
// asked and without a time limit.
void ClientSocket::Flush(Status& status)
{
    CriticalSectionGuard guard(lock_);
    if (!connected_.IsSet()) {
        WaitStep(kWaitForever, status);
        if (status.Failed())
            return;
    }
    if (closed_) {
        SetCode(status, kCodeSocketClosed);
        return;
    }
    if (!blocking_) {
        SetCode(status, kCodeWrongMode);
        return;
    }
    RefPtr<IClientSocketNoBlock> adapter = CurrentAdapter();
    if (!adapter) {
        SetCode(status, kCodeNotConnected);
        return;
    }
    adapter->Flush(status);
}

void ClientSocket::SendNoBlock(const qv::vks::SharedBuffer& data, Status& status)
{
    CriticalSectionGuard guard(lock_);
    if (closed_) {
        SetCode(status, kCodeSocketClosed);
        return;
    }
    // Only one buffer can be parked at a time; a second send is refused until GetPendingBytes has
    // handed the first one to an adapter or a restart has emptied pending_.
    if (blocking_ || pending_.size() != 0) {
        SetCode(status, kCodeWrongMode);
        return;
    }
    // A new send starts a new account: a loss that happened before it is no longer reported by
    // GetPendingBytes.
    connectionLost_ = false;
    RefPtr<IClientSocketNoBlock> adapter = CurrentAdapter();
    if (adapter) {
        adapter->SendNoBlock(data, status);
        return;
    }
    // With no adapter yet the buffer is parked and the call succeeds; it moves on when
    // GetPendingBytes next finds an adapter.
    pending_ = data;
    status.SetSuccess();
}

void ClientSocket::GetPendingBytes(std::uint32_t& count, Status& status)
{
    CriticalSectionGuard guard(lock_);
    if (closed_) {
        SetCode(status, kCodeSocketClosed);
        return;
    }
    if (blocking_) {
        SetCode(status, kCodeWrongMode);
        return;
    }
    // A lost connection is reported once: this call answers 0 bytes with kCodeNotConnected and
    // clears the flag, and the next one counts normally again.
    if (connectionLost_) {
        connectionLost_ = false;
        count = 0;
        SetCode(status, kCodeNotConnected);
        return;
    }
    RefPtr<IClientSocketNoBlock> adapter = CurrentAdapter();
    if (!adapter) {
        count = pending_.size();
        status.SetSuccess();
        return;
    }
    if (pending_.size() != 0) {
        // The buffer is taken out of pending_ before the send, because the adapter may call
        // SetPendingBuffer while it runs; clearing afterwards would wipe out what it had just
        // parked. If 100 parked bytes are parked again, the count is 100; if the adapter accepts
        // them, the adapter supplies the count.
        qv::vks::SharedBuffer buffer = pending_;
        pending_.clear();
        adapter->SendNoBlock(buffer, status);
        if (status.Succeeded() && pending_.size() == 0)
            adapter->GetPendingBytes(count, status);
        else
            count = pending_.size();  // the adapter may have parked the buffer again
        return;
    }
    adapter->GetPendingBytes(count, status);
}

// ---- adapters' side --------------------------------------------------------------------------

void ClientSocket::DeliverReceived(const BufferView& data, Status& status)
{
    // Released after the guard: the socket outlives the lock it holds.
    RefPtr<ClientSocket> keep(this);
    CriticalSectionGuard guard(lock_);
    if (closed_) {
        SetCode(status, kCodeSocketClosed);
        return;
    }
    RefPtr<ISocketOwner> owner = owner_;
    // Every level, also the adapter's: the owner may block here (a client callback waiting for
    // another thread's use of this socket).
    ScopedLeaveAll unlocked(lock_);
    QV_DEBUG_ASSERT(!lock_.HeldByCurrentThread(), "OnReceive called with the socket's lock held");
    owner->OnReceive(data, status);
}

void ClientSocket::ReportState(std::uint32_t state, const Status& stateStatus, Status& status)
{
    RefPtr<ClientSocket> keep(this);
    CriticalSectionGuard guard(lock_);
    if (closed_ || !NotifyState(state, stateStatus)) {
        SetCode(status, kCodeSocketClosed);
        return;
    }
    status.SetSuccess();
}

void ClientSocket::SignalConnected()
{
    CriticalSectionGuard guard(lock_);
    schedule_.Connected();
    connected_.Set();
}

void ClientSocket::SetPendingBuffer(const qv::vks::SharedBuffer& buffer)
{
    CriticalSectionGuard guard(lock_);
    pending_ = buffer;
}

bool ClientSocket::IsClosed()
{
    CriticalSectionGuard guard(lock_);
    return closed_;
}

void ClientSocket::ResetCycle()
{
    CriticalSectionGuard guard(lock_);
    schedule_.ConnectionFailed();
}

std::uint32_t ClientSocket::RetryWaitMs()
{
    CriticalSectionGuard guard(lock_);
    return schedule_.RetryWaitMs();
}

bool ClientSocket::NotifyState(std::uint32_t state, const Status& stateStatus)
{
    // A report stored later (by the library's thread when the lookup thread has just reported 4,
    // say) waits at the gate until the owner has seen this one; the store and the report are one
    // turn, so the owner sees the states in the order they were stored.
    WaitForReportGate();
    if (closed_)
        return false;
    state_ = state;
    lastStatus_ = stateStatus;
    ++changeCount_;
    // owner_ is held until the socket is destroyed, so this copy is never the last reference.
    RefPtr<ISocketOwner> owner = owner_;
    ReportTurn turn(*this);
    Status scratch;
    ScopedLeaveAll unlocked(lock_);
    QV_DEBUG_ASSERT(!lock_.HeldByCurrentThread(), "OnStateChange called with the socket's lock held");
    owner->OnStateChange(state, stateStatus, scratch);
    return true;
}

void ClientSocket::WaitForReportGate()
{
    const unsigned long self = GetCurrentThreadId();
    while (reportDepth_ != 0 && reportThread_ != self) {
        // Reset under lock_ while another thread has the turn: its Set at the end of the turn
        // (also under lock_) comes after this, so no wake-up is lost.
        reportDone_.Reset();
        ++reportWaiters_;
        try {
            // Every level: the thread under way takes lock_ again when its callback ends.
            ScopedLeaveAll unlocked(lock_);
            reportDone_.Wait();
        } catch (...) {
            --reportWaiters_;
            throw;
        }
        --reportWaiters_;
    }
}

void ClientSocket::StartConnect()
{
    if (closed_)
        return;
    Status scratch;
    DropAdapter(scratch);
    for (std::uint32_t state : {kStateConnectStarted, kStateConnectStep, kStateLookupQueued}) {
        if (closed_)
            return;
        NotifyState(state, Status());
    }
    if (closed_)
        return;

    RefPtr<IServiceQuery> query = GetQuery();
    ClientSocketManager* manager = manager_;
    const bool allowImmediate = schedule_.BeginConnect();
    try {
        ScopedLeave unlocked(lock_);
        {
            CriticalSectionGuard compat(CompatLock());
            if (ClientSocketManager::IsLive(manager))
                manager->QueueLookup(*this, query, allowImmediate);
        }
        // QueueLookup attached the machine's query if the socket had none.
        query.reset();
    } catch (...) {
        schedule_.EndConnect();
        throw;
    }
    schedule_.EndConnect();
}

void ClientSocket::DropAdapter(Status& status)
{
    pending_.clear();
    const bool wasConnected = adapter_ && connected_.IsSet();
    // Once closed the event is set for good (see Close): every waiter sees the close. Otherwise
    // it is reset, and the threads waiting for the connection wake through wake_ instead.
    if (closed_)
        connected_.Set();
    else
        connected_.Reset();
    WakeWaiters();
    if (!adapter_) {
        status.SetSuccess();
        return;
    }
    if (wasConnected)
        connectionLost_ = true;
    RefPtr<IClientSocketNoBlock> adapter = std::move(adapter_);
    {
        ScopedLeave unlocked(lock_);
        adapter->Close(status);
    }
    adapter.reset();
}

void ClientSocket::WakeWaiters()
{
    if (!wake_)
        return;
    // Set for good: a waiter that has left lock_ but not begun to wait still sees it. Waiters
    // that come later wait on a new one.
    wake_->Set();
    wake_.reset();
}

void ClientSocket::WaitStep(std::uint32_t timeoutMs, Status& status)
{
    if (closed_) {
        SetCode(status, kCodeSocketClosed);
        return;
    }
    if (!wake_)
        wake_ = std::make_shared<qv::vks::osdep::Event>(true, false);
    const std::shared_ptr<qv::vks::osdep::Event> wake = wake_;
    ++stepWaiters_;
    {
        ScopedLeave unlocked(lock_);
        qv::vks::osdep::Event* const events[] = {&connected_, wake.get()};
        qv::vks::osdep::WaitForEvents(2, events, false, timeoutMs);
    }
    // The last waiter lets an unused wake event go, so that an idle socket holds no handle for it.
    if (--stepWaiters_ == 0 && wake_ == wake)
        wake_.reset();
    if (closed_)
        SetCode(status, kCodeSocketClosed);
    else if (adapter_)
        status.SetSuccess();
    else
        SetCode(status, kCodeNotConnected);
}

// ---- manager's side --------------------------------------------------------------------------

void ClientSocket::OnServiceFound(std::uint16_t protocol, const IPAddress& address, std::uint16_t port)
{
    CriticalSectionGuard guard(lock_);
    if (closed_)
        return;
    address_.address = address;
    address_.port = port;

    RefPtr<IClientSocketNoBlock> adapter;
    Status status = FailStatus();
    if (protocol == kProtocolLegacy) {
        VeltoClientSocket* legacy = new VeltoClientSocket(*this);
        adapter = static_cast<IClientSocketNoBlock*>(legacy);
        legacy->Connect(status);
    } else {
        VeltoXTClientSocket* xt = new VeltoXTClientSocket(*this);
        adapter = static_cast<IClientSocketNoBlock*>(xt);
        xt->Connect(status);
    }

    if (status.Succeeded()) {
        RefPtr<IClientSocketNoBlock> old = std::move(adapter_);
        adapter_ = adapter;
        if (old) {
            // Only one adapter may live; close a stray one rather than leave its connection open.
            Status scratch;
            ScopedLeave unlocked(lock_);
            old->Close(scratch);
        }
        if (!closed_)
            NotifyState(kStateServiceFound, Status());
        return;
    }

    adapter.reset();
    if (!closed_)
        NotifyState(kStateFailed, status);
    schedule_.ConnectionFailed();
    StartConnect();
}

void ClientSocket::OnLookupFailed(const Status& failure)
{
    CriticalSectionGuard guard(lock_);
    if (closed_)
        return;
    schedule_.LookupCycleFailed();
    NotifyState(kStateFailed, failure);
    StartConnect();
}

bool ClientSocket::CountDownAttempt()
{
    CriticalSectionGuard guard(lock_);
    return schedule_.CountDownAttempt();
}

RefPtr<IServiceQuery> ClientSocket::GetQuery()
{
    CriticalSectionGuard compat(CompatLock());
    return query_;
}

void ClientSocket::SetQuery(IServiceQuery* query)
{
    RefPtr<IServiceQuery> old;
    CriticalSectionGuard compat(CompatLock());
    old = std::move(query_);
    query_ = query;
    // old is released here, still under CompatLock, like every query reference change.
}

std::uint32_t ClientSocket::GetCycleLength()
{
    CriticalSectionGuard guard(lock_);
    return schedule_.CycleLength();
}

std::uint32_t ClientSocket::GetAttemptsLeft()
{
    CriticalSectionGuard guard(lock_);
    return schedule_.AttemptsLeft();
}

RefPtr<IClientSocketNoBlock> ClientSocket::GetAdapter()
{
    CriticalSectionGuard guard(lock_);
    return adapter_;
}

// ---- factory ---------------------------------------------------------------------------------

RefPtr<ClientSocket> CreateClientSocket(const ServiceAddress& address, IUnknown* context, ISocketOwner* owner,
                                        bool allowLegacy, Status& status)
{
    if (!owner) {
        SetCode(status, kCodeInvalidArgument);
        return nullptr;
    }
    RefPtr<ClientSocket> socket;
    try {
        socket = new ClientSocket(address, context, *owner);
        bool legacyEnabled = false;
        bool xtEnabled = false;
        {
            CriticalSectionGuard compat(CompatLock());
            ClientSocketManager* manager = ClientSocketManager::Live();
            if (!manager) {
                SetCode(status, kCodeNoManager);
            } else {
                socket->manager_ = manager;
                legacyEnabled = manager->LegacyEnabled();
                xtEnabled = manager->XtEnabled();
                status.SetSuccess();
            }
        }
        if (status.Succeeded()) {
            CriticalSectionGuard guard(socket->lock_);
            socket->legacyAllowed_ = allowLegacy && legacyEnabled;
            socket->xtAllowed_ = xtEnabled;
            socket->StartConnect();
            return socket;
        }
    } catch (const std::exception& e) {
        SetCode(status, Status::FailureCode(qv::vks::exception::ExceptionToErrorCode(e)));
    }
    if (socket) {
        Status scratch;
        socket->Close(scratch);
    }
    return nullptr;
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
