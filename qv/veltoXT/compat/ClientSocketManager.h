// The process-wide singleton behind the compatibility layer: decides once which protocols may be
// used, loads the XT core library when XT is enabled, keeps one shared ServiceQuery per machine and
// runs the lookup thread that finds the service of every socket waiting to connect.
//
// Locking: every field, the singleton pointer and the reference count are guarded by CompatLock
// (the last Release destroys the manager with CompatLock held). A socket's lock may be held when
// CompatLock is taken, never the reverse; TryLookup and every socket callback run without
// CompatLock.
//
// Threads: the lookup thread "Velto Client Socket Service Lookup Thread" (Run); the creators'
// threads (AcquireClientSocketManager, GetServiceQuery, CreateClientSocket); and whichever thread
// restarts a socket (StartConnect calls QueueLookup: the creator, the lookup thread itself, or a
// protocol library's thread after a loss).
//
// Ownership: browsers and machine lists hold references; sockets and queries only point to the
// manager and check that it is still the live singleton before using it. The manager owns the XT
// library, the lookup thread and the pending list (which holds socket references; Close of a
// socket takes it out, and a pass lets go of one closed meanwhile, so that a closed socket is not
// kept until the next tick). The last reference must not be dropped with CompatLock held: the
// destructor leaves CompatLock once while it joins the lookup thread, which needs it. The lookup
// thread holds a reference of its own during each pass, so a release it causes (a socket it lets
// go may hold the last owner of the manager) destroys the manager only at the end of the pass, on
// the lookup thread, which then ends without being joined.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "qv/veltoXT/compat/IServiceQuery.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/SortKey.h"
#include "qv/vks/Status.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/Event.h"
#include "qv/vks/osdep/SharedLibrary.h"
#include "qv/vks/osdep/Thread.h"

namespace qv {
namespace veltoXT {
namespace compat {

class ClientSocket;
class ServiceQuery;

class ClientSocketManager final
    : public qv::vks::RefCountedImplementationEx<qv::vks::IRefCounted, qv::vks::RefCountedCriticalSectionPolicy>,
      public qv::vks::osdep::Thread {
public:
    // The singleton, or null; CompatLock held.
    static ClientSocketManager* Live() noexcept;
    // Whether manager is the live singleton; CompatLock held.
    static bool IsLive(const ClientSocketManager* manager) noexcept;

    // CompatLock held.
    bool LegacyEnabled() const noexcept { return legacyEnabled_; }
    bool XtEnabled() const noexcept { return xtEnabled_; }
    // The XT interface, or none when XT is off; takes CompatLock.
    qv::vks::RefPtr<IVeltoXT4> XT();
    // Wakes the lookup thread; handed to XT service queries.
    qv::vks::osdep::Event& WakeEvent() noexcept { return wakeEvent_; }

    // Starts the lookup thread unless it runs; CompatLock held.
    void StartLookupThread();
    // Has the socket's service looked up: at once when its query can already answer, else by the
    // lookup thread. Supplies and attaches the machine's query when the socket has none yet (the
    // socket's query field is guarded by CompatLock, so its lock is not needed). allowImmediate
    // false always queues. CompatLock held once by the caller; left around an immediate lookup.
    void QueueLookup(ClientSocket& socket, qv::vks::RefPtr<IServiceQuery>& query, bool allowImmediate);
    // Takes every entry of socket out of the pending list into out, whose references the caller
    // drops after leaving CompatLock, and wakes the lookup thread when there was one (Close of the
    // socket). CompatLock held.
    void Unqueue(const ClientSocket& socket, std::vector<qv::vks::RefPtr<ClientSocket>>& out);
    // The live query for the machine (reference added), made when there is none; CompatLock held.
    qv::vks::RefPtr<IServiceQuery> FindOrCreateQuery(const qv::vks::StringBase<>& machine, qv::vks::Status& status);
    // A query leaves the map when it is destroyed; CompatLock held.
    void RemoveQuery(const qv::vks::StringBase<>& machine, const ServiceQuery* query) noexcept;

    // One lookup for the socket; true when the socket is done with this round (found, or its
    // cycle ran out). Runs without CompatLock.
    static bool TryLookup(ClientSocket& socket, IServiceQuery& query, bool tick);

protected:
    std::uint32_t Run() override;

private:
    friend qv::vks::RefPtr<ClientSocketManager> AcquireClientSocketManager(qv::vks::Status& status);
    ClientSocketManager();
    ~ClientSocketManager() override;
    // The lookup loop of the thread's body.
    void Lookups();

    qv::vks::osdep::SharedLibrary xtLibrary_;
    qv::vks::RefPtr<IVeltoXT4> xt_;
    qv::vks::osdep::Event wakeEvent_;                     // auto reset
    std::map<qv::vks::SortKey, ServiceQuery*> queries_;   // names compared without case; no references
    std::vector<qv::vks::RefPtr<ClientSocket>> pending_;  // oldest first
    bool threadStarted_;
    bool legacyEnabled_;
    bool xtEnabled_;
    bool stopping_;
};

// The singleton with a reference added, created when there is none.
qv::vks::RefPtr<ClientSocketManager> AcquireClientSocketManager(qv::vks::Status& status);
// The shared query for the machine with a reference added; none and kCodeNoManager without a
// manager.
qv::vks::RefPtr<IServiceQuery> GetServiceQuery(const qv::vks::StringBase<>& machine, qv::vks::Status& status);

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
