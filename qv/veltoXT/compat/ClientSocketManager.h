// The process-wide singleton behind the compatibility layer. It owns what is decided once (the
// enabled protocols and, when XT is on, the XT core library), the shared service queries
// (ServiceQueryMap) and the lookup thread with its pending list (LookupThread), and answers a
// socket's lookup at once when its query already can.
//
// Locking: every field, the singleton pointer and the reference count are guarded by CompatLock
// (the last Release destroys the manager with CompatLock held). A socket's lock may be held when
// CompatLock is taken, never the reverse; TryLookup and every socket callback run without
// CompatLock.
//
// Threads: the lookup thread (LookupThread.h); the creators' threads (AcquireClientSocketManager,
// GetServiceQuery, CreateClientSocket); and whichever thread restarts a socket (StartConnect calls
// QueueLookup: the creator, the lookup thread itself, or a protocol library's thread after a loss).
//
// Ownership: browsers and machine lists hold references; sockets and queries only point to the
// manager and check that it is still the live singleton before using it. The last reference must
// not be dropped with CompatLock held: the destructor leaves CompatLock once while it joins the
// lookup thread, which needs it. The lookup thread holds a reference of its own during each pass,
// so a release it causes destroys the manager only at the end of the pass, on the lookup thread,
// which then ends without being joined.
#pragma once

#include <vector>

#include "qv/veltoXT/compat/EnabledProtocols.h"
#include "qv/veltoXT/compat/IServiceQuery.h"
#include "qv/veltoXT/compat/LookupThread.h"
#include "qv/veltoXT/compat/ServiceQueryMap.h"
#include "qv/veltoXT/compat/XTCore.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/Event.h"

namespace qv {
namespace veltoXT {
namespace compat {

class ClientSocket;
class ServiceQuery;

class ClientSocketManager final
    : public qv::vks::RefCountedImplementationEx<qv::vks::IRefCounted, qv::vks::RefCountedCriticalSectionPolicy> {
public:
    // The singleton, or null; CompatLock held.
    static ClientSocketManager* Live() noexcept;
    // Whether manager is the live singleton; CompatLock held.
    static bool IsLive(const ClientSocketManager* manager) noexcept;

    // CompatLock held.
    bool LegacyEnabled() const noexcept { return protocols_.legacy; }
    bool XtEnabled() const noexcept { return protocols_.xt; }
    // The XT interface, or none when XT is off; takes CompatLock.
    qv::vks::RefPtr<IVeltoXT4> XT();
    // Wakes the lookup thread; handed to XT service queries.
    qv::vks::osdep::Event& WakeEvent() noexcept { return lookups_.WakeEvent(); }

    // Has the socket's service looked up: at once when its query can already answer, else by the
    // lookup thread. Supplies and attaches the machine's query when the socket has none yet (the
    // socket's query field is guarded by CompatLock, so its lock is not needed). allowImmediate
    // false always queues. CompatLock held once by the caller; left around an immediate lookup.
    void QueueLookup(ClientSocket& socket, qv::vks::RefPtr<IServiceQuery>& query, bool allowImmediate);
    // Takes every entry of socket out of the pending list into out, whose references the caller
    // drops after leaving CompatLock, and wakes the lookup thread when there was one (Close of the
    // socket). CompatLock held.
    void Unqueue(const ClientSocket& socket, std::vector<qv::vks::RefPtr<ClientSocket>>& out)
    {
        lookups_.Unqueue(socket, out);
    }
    // The live query for the machine (reference added), made when there is none; CompatLock held.
    qv::vks::RefPtr<IServiceQuery> FindOrCreateQuery(const qv::vks::StringBase<>& machine, qv::vks::Status& status)
    {
        return queries_.FindOrCreate(*this, machine, status);
    }
    // A query leaves the map when it is destroyed; CompatLock held.
    void RemoveQuery(const qv::vks::StringBase<>& /*machine*/, const ServiceQuery* query) noexcept
    {
        queries_.Remove(query);
    }

    // One lookup for the socket; true when the socket is done with this round (found, or its
    // cycle ran out). Runs without CompatLock.
    static bool TryLookup(ClientSocket& socket, IServiceQuery& query, bool tick);

private:
    friend qv::vks::RefPtr<ClientSocketManager> AcquireClientSocketManager(qv::vks::Status& status);
    ClientSocketManager();
    ~ClientSocketManager() override;
    // Answers the lookup on the calling thread when the query can already; true when the socket
    // is done with this round. CompatLock held once; left around the poll and the lookup.
    bool LookUpAtOnce(ClientSocket& socket, const qv::vks::RefPtr<IServiceQuery>& query);

    // Declared first, so destroyed last: the thread may still be ending while the rest goes.
    LookupThread lookups_;
    EnabledProtocols protocols_;
    XTCore xtCore_;
    ServiceQueryMap queries_;
};

// The singleton with a reference added, created when there is none.
qv::vks::RefPtr<ClientSocketManager> AcquireClientSocketManager(qv::vks::Status& status);
// The shared query for the machine with a reference added; none and kCodeNoManager without a
// manager.
qv::vks::RefPtr<IServiceQuery> GetServiceQuery(const qv::vks::StringBase<>& machine, qv::vks::Status& status);

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
