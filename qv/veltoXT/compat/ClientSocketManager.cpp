#include "qv/veltoXT/compat/ClientSocketManager.h"

#include <windows.h>

#include <chrono>
#include <exception>
#include <utility>

#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/CompatLock.h"
#include "qv/veltoXT/compat/GetEnabledProtocols.h"
#include "qv/veltoXT/compat/LoadXTCore.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ScopedLeave.h"
#include "qv/veltoXT/compat/ServiceQuery.h"
#include "qv/vks/exception/ExceptionToErrorCode.h"
#include "qv/vks/exception/ReportUnexpectedException.h"
#include "qv/vks/osdep/ReleaseAssert.h"

#define QV_SOURCE "qv\\veltoXT\\compat\\ClientSocketManager"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::osdep::CriticalSectionGuard;

namespace {

constexpr std::uint32_t kLookupTickMs = 500;
constexpr std::uint32_t kLookupThreadStackSize = 32768;
constexpr const char* kLookupThreadName = "Velto Client Socket Service Lookup Thread";

// Guarded by CompatLock.
ClientSocketManager* singleton = nullptr;

// Set on the lookup thread when the manager was destroyed by that thread's own release: the
// thread cannot be joined then, and it must not touch the manager again.
thread_local bool lookupThreadOrphaned = false;

}  // namespace

ClientSocketManager* ClientSocketManager::Live() noexcept { return singleton; }

bool ClientSocketManager::IsLive(const ClientSocketManager* manager) noexcept
{
    return manager != nullptr && manager == singleton;
}

ClientSocketManager::ClientSocketManager()
    : RefCountedImplementationEx(CompatLock()),
      wakeEvent_(false, false),
      threadStarted_(false),
      legacyEnabled_(true),
      xtEnabled_(false),
      stopping_(false)
{
    GetEnabledProtocols(nullptr, legacyEnabled_, xtEnabled_);
    if (xtEnabled_) {
        Status status;
        if (!LoadXTCore(xtLibrary_, xt_, status)) {
            qv::vks::osdep::ReleaseAssert("failed to load Velto XT", QV_SOURCE, 80);
            legacyEnabled_ = true;
            xtEnabled_ = false;
        }
    }
}

ClientSocketManager::~ClientSocketManager()
{
    // Entered with CompatLock held once, by the Release that destroys the manager.
    if (singleton == this)
        singleton = nullptr;
    stopping_ = true;
    {
        // The thread takes CompatLock to see that it must stop.
        ScopedLeave unlocked(CompatLock());
        if (threadStarted_) {
            wakeEvent_.Set();
            if (GetCurrentThreadId() == GetThreadId())
                lookupThreadOrphaned = true;  // it ends as soon as this release returns to it
            else
                Join();
        }
    }

    // Queries that outlive the manager must not reach back into it, nor keep XT objects past the
    // unloading of their library.
    std::vector<RefPtr<IXTServiceQuery>> xtQueries;
    for (auto& entry : queries_) {
        RefPtr<IXTServiceQuery> xtQuery = entry.second->DetachManager();
        if (xtQuery)
            xtQueries.push_back(std::move(xtQuery));
    }
    queries_.clear();
    {
        ScopedLeave unlocked(CompatLock());
        for (auto& xtQuery : xtQueries) {
            Status scratch;
            xtQuery->UnregisterEvent(wakeEvent_, scratch);
        }
        xtQueries.clear();
        xt_.reset();
        xtLibrary_.Unload();
    }
    pending_.clear();
    wakeEvent_.Close();
}

RefPtr<IVeltoXT4> ClientSocketManager::XT()
{
    CriticalSectionGuard compat(CompatLock());
    return xt_;
}

void ClientSocketManager::StartLookupThread()
{
    if (threadStarted_)
        return;
    Start(kLookupThreadName, kLookupThreadStackSize);
    threadStarted_ = true;
}

void ClientSocketManager::QueueLookup(ClientSocket& socket, RefPtr<IServiceQuery>& query, bool allowImmediate)
{
    if (stopping_)
        return;
    if (query) {
        if (allowImmediate) {
            Status status = FailStatus();
            if (query->Poll(socket.LegacyAllowed(), status) && status.Succeeded()) {
                RefPtr<IServiceQuery> held = query;
                bool done = false;
                {
                    ScopedLeave unlocked(CompatLock());
                    done = TryLookup(socket, *held, false);
                }
                if (done)
                    return;
            }
        }
    } else {
        Status status;
        query = FindOrCreateQuery(socket.Machine(), status);
        // The socket's query field is guarded by CompatLock, which is held: no socket lock needed,
        // and the query is in place before the lookup thread can see the socket.
        socket.SetQuery(query.get());
    }
    if (stopping_)
        return;
    pending_.push_back(RefPtr<ClientSocket>(&socket));
    wakeEvent_.Set();
}

void ClientSocketManager::Unqueue(const ClientSocket& socket, std::vector<RefPtr<ClientSocket>>& out)
{
    bool removed = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->get() == &socket) {
            out.push_back(std::move(*it));
            it = pending_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        wakeEvent_.Set();
}

RefPtr<IServiceQuery> ClientSocketManager::FindOrCreateQuery(const qv::vks::StringBase<>& machine, Status& status)
{
    qv::vks::SortKey key(machine);
    auto found = queries_.find(key);
    if (found != queries_.end()) {
        status.SetSuccess();
        return RefPtr<IServiceQuery>(found->second);
    }
    RefPtr<ServiceQuery> query(new ServiceQuery(*this, machine, status));
    queries_[std::move(key)] = query.get();
    return query;
}

void ClientSocketManager::RemoveQuery(const qv::vks::StringBase<>& /*machine*/, const ServiceQuery* query) noexcept
{
    // By the query itself: a key for the name could fail to allocate here, and a query is in the
    // map at most once, under its machine's name.
    for (auto it = queries_.begin(); it != queries_.end(); ++it) {
        if (it->second == query) {
            queries_.erase(it);
            return;
        }
    }
}

bool ClientSocketManager::TryLookup(ClientSocket& socket, IServiceQuery& query, bool tick)
{
    std::uint16_t protocol = 0;
    qv::vks::osdep::IPAddress address;
    std::uint16_t port = 0;
    Status status = FailStatus();
    // A restart that backs off stays queued, and its attempts are not counted, until it is due.
    if (socket.RetryWaitMs() != 0)
        return false;
    query.Lookup(socket.Process(), socket.Service(), protocol, address, port, status);
    if (status.Succeeded() && ((protocol == 1 && socket.LegacyAllowed()) || (protocol == 2 && socket.XtAllowed()))) {
        socket.OnServiceFound(protocol, address, port);
        return true;
    }
    if (tick && socket.CountDownAttempt()) {
        Status failure;
        failure.SetFailure(kCodeServiceNotFound);
        socket.OnLookupFailed(failure);
        return true;
    }
    return false;
}

std::uint32_t ClientSocketManager::Run()
{
    try {
        Lookups();
    } catch (const std::exception& e) {
        // A failed wait on the wake event; no exception may end the process from this thread.
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        return 1;
    }
    return 0;
}

void ClientSocketManager::Lookups()
{
    bool havePending = false;
    // The earliest restart of a queued socket that backs off (0: none), and when the current tick
    // began: a pass for a due restart does not count as a tick.
    std::uint32_t retryInMs = 0;
    auto tickStart = std::chrono::steady_clock::now();
    for (;;) {
        bool tick = false;
        if (!havePending) {
            wakeEvent_.Wait();
        } else {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tickStart)
                    .count();
            const std::uint32_t untilTick =
                elapsed >= kLookupTickMs ? 0 : kLookupTickMs - static_cast<std::uint32_t>(elapsed);
            if (retryInMs != 0 && retryInMs < untilTick) {
                if (wakeEvent_.Wait(retryInMs))
                    tickStart = std::chrono::steady_clock::now();
            } else {
                tick = !wakeEvent_.Wait(untilTick);
                tickStart = std::chrono::steady_clock::now();
            }
        }
        retryInMs = 0;

        // A reference for the pass: a socket released here may be what kept the last holder of
        // the manager alive, and the manager must not be destroyed under the pass's feet.
        RefPtr<ClientSocketManager> self;
        std::vector<RefPtr<ClientSocket>> local;
        {
            CriticalSectionGuard compat(CompatLock());
            while (!stopping_ && pending_.empty()) {
                {
                    ScopedLeave unlocked(CompatLock());
                    wakeEvent_.Wait();
                }
                tick = false;
            }
            if (stopping_)
                break;
            self = this;
            local.swap(pending_);
        }

        for (auto it = local.begin(); it != local.end();) {
            RefPtr<ClientSocket> socket = *it;
            bool remove = false;
            try {
                RefPtr<IServiceQuery> query = socket->GetQuery();
                if (!query) {
                    remove = true;
                } else {
                    Status status = FailStatus();
                    const bool ready = query->Poll(socket->LegacyAllowed(), status);
                    if (ready) {
                        remove = TryLookup(*socket, *query, tick);
                    } else if (status.Failed() && tick && socket->CountDownAttempt()) {
                        // Out of the list first: the restart queues the socket again.
                        it = local.erase(it);
                        socket->OnLookupFailed(status);
                        continue;
                    }
                }
            } catch (const std::exception& e) {
                // The thread carries on; the socket is tried again on the next pass.
                qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
            }
            if (remove) {
                it = local.erase(it);
            } else {
                const std::uint32_t wait = socket->RetryWaitMs();
                if (wait != 0 && (retryInMs == 0 || wait < retryInMs))
                    retryInMs = wait;
                ++it;
            }
        }

        {
            CriticalSectionGuard compat(CompatLock());
            if (stopping_)
                break;  // local is dropped below, without CompatLock
            std::vector<RefPtr<ClientSocket>> merged;
            merged.reserve(local.size() + pending_.size());
            for (auto& socket : local) {
                // Left out: a socket queued again meanwhile (it keeps its newer place), and one
                // closed during the pass (its query is gone), which stays in local and is let go
                // below rather than at the next pass.
                bool leaveOut = !socket->HasQuery();
                for (auto& queued : pending_)
                    leaveOut = leaveOut || queued == socket;
                if (!leaveOut)
                    merged.push_back(std::move(socket));
            }
            for (auto& queued : pending_)
                merged.push_back(std::move(queued));
            pending_.swap(merged);
            havePending = !pending_.empty();
            // merged now holds only moved-from (null) references.
        }
        local.clear();
        self.reset();  // may destroy the manager, on this thread
        if (lookupThreadOrphaned)
            return;
    }

    std::vector<RefPtr<ClientSocket>> remaining;
    {
        CriticalSectionGuard compat(CompatLock());
        remaining.swap(pending_);
    }
    remaining.clear();
}

RefPtr<ClientSocketManager> AcquireClientSocketManager(Status& status)
{
    try {
        CriticalSectionGuard compat(CompatLock());
        if (!singleton)
            singleton = new ClientSocketManager();
        status.SetSuccess();
        return RefPtr<ClientSocketManager>(singleton);
    } catch (const std::exception& e) {
        status.SetFailure(Status::FailureCode(qv::vks::exception::ExceptionToErrorCode(e)));
        return nullptr;
    }
}

RefPtr<IServiceQuery> GetServiceQuery(const qv::vks::StringBase<>& machine, Status& status)
{
    try {
        CriticalSectionGuard compat(CompatLock());
        ClientSocketManager* manager = ClientSocketManager::Live();
        if (!manager) {
            status.SetFailure(kCodeNoManager);
            return nullptr;
        }
        return manager->FindOrCreateQuery(machine, status);
    } catch (const std::exception& e) {
        status.SetFailure(Status::FailureCode(qv::vks::exception::ExceptionToErrorCode(e)));
        return nullptr;
    }
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
