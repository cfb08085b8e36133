#include "qv/veltoXT/compat/ClientSocketManager.h"

#include <exception>
#include <utility>

#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/CompatLock.h"
#include "qv/veltoXT/compat/Protocol.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ScopedLeave.h"
#include "qv/veltoXT/compat/ServiceQuery.h"
#include "qv/vks/exception/ExceptionToErrorCode.h"
#include "qv/vks/osdep/ReleaseAssert.h"

#define QV_SOURCE "qv\\veltoXT\\compat\\ClientSocketManager"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::osdep::CriticalSectionGuard;

namespace {

// Guarded by CompatLock.
ClientSocketManager* singleton = nullptr;

}  // namespace

ClientSocketManager* ClientSocketManager::Live() noexcept { return singleton; }

bool ClientSocketManager::IsLive(const ClientSocketManager* manager) noexcept
{
    return manager != nullptr && manager == singleton;
}

ClientSocketManager::ClientSocketManager()
    : RefCountedImplementationEx(CompatLock()),
      lookups_(*this),
      protocols_(EnabledProtocols::FromSettings())
{
    if (protocols_.xt) {
        Status status;
        if (!xtCore_.Load(status)) {
            qv::vks::osdep::ReleaseAssert("failed to load Velto XT", QV_SOURCE, 80);
            protocols_ = EnabledProtocols::LegacyOnly();
        }
    }
}

ClientSocketManager::~ClientSocketManager()
{
    // Entered with CompatLock held once, by the Release that destroys the manager.
    if (singleton == this)
        singleton = nullptr;
    lookups_.Stop();

    // Queries that outlive the manager must not reach back into it, nor keep XT objects past the
    // unloading of their library.
    std::vector<RefPtr<IXTServiceQuery>> xtQueries = queries_.DetachAll();
    {
        ScopedLeave unlocked(CompatLock());
        for (auto& xtQuery : xtQueries) {
            Status scratch;
            xtQuery->UnregisterEvent(lookups_.WakeEvent(), scratch);
        }
        xtQueries.clear();
        xtCore_.Unload();
    }
    lookups_.Clear();
}

RefPtr<IVeltoXT4> ClientSocketManager::XT()
{
    CriticalSectionGuard compat(CompatLock());
    return xtCore_.Interface();
}

void ClientSocketManager::QueueLookup(ClientSocket& socket, RefPtr<IServiceQuery>& query, bool allowImmediate)
{
    if (lookups_.Stopping())
        return;
    if (query) {
        if (allowImmediate && LookUpAtOnce(socket, query))
            return;
        // The attempt left CompatLock: the manager may have gone meanwhile.
        if (allowImmediate && !IsLive(this))
            return;
    } else {
        Status status;
        query = FindOrCreateQuery(socket.Machine(), status);
        // The socket's query field is guarded by CompatLock, which is held: no socket lock needed,
        // and the query is in place before the lookup thread can see the socket.
        socket.SetQuery(query.get());
        // A query that others keep may know the service already, and a new one's first poll
        // waits briefly for its answer: either way the socket connects on this thread when it
        // can, without a pass of the lookup thread.
        if (allowImmediate) {
            if (LookUpAtOnce(socket, query))
                return;
            if (!IsLive(this))
                return;
        }
    }
    // The thread starts with the first socket it has to wait for: a browse whose lookups all
    // answer on the spot costs no thread.
    lookups_.StartOnce();
    // Nothing once the manager began to go meanwhile (an immediate lookup leaves CompatLock).
    lookups_.Push(socket);
}

bool ClientSocketManager::LookUpAtOnce(ClientSocket& socket, const RefPtr<IServiceQuery>& query)
{
    RefPtr<IServiceQuery> held = query;
    // The poll may wait for an answer under way: never with CompatLock held.
    ScopedLeave unlocked(CompatLock());
    Status status = FailStatus();
    if (!held->Poll(socket.LegacyAllowed(), status) || !status.Succeeded())
        return false;
    return TryLookup(socket, *held, false);
}

bool ClientSocketManager::TryLookup(ClientSocket& socket, IServiceQuery& query, bool tick)
{
    std::uint16_t protocol = kProtocolUnknown;
    qv::vks::osdep::IPAddress address;
    std::uint16_t port = 0;
    Status status = FailStatus();
    // A restart that backs off stays queued, and its attempts are not counted, until it is due.
    if (socket.RetryWaitMs() != 0)
        return false;
    query.Lookup(socket.Process(), socket.Service(), protocol, address, port, status);
    const bool usable =
        (protocol == kProtocolLegacy && socket.LegacyAllowed()) || (protocol == kProtocolXT && socket.XtAllowed());
    if (status.Succeeded() && usable) {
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
