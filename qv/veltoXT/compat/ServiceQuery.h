// One machine's service query, shared by every socket and browse that concerns the machine. It
// wraps a query object of the XT library or of the legacy library and lets them race: it starts
// with one, adds the other when the first fails, and drops the loser once one can answer.
//
// Locking: every operation and the reference count run under CompatLock (taken here where the
// caller does not hold it). Library lookup, list, register and unregister calls run under it (they
// take only the library's own short lock); a library poll, which may wait for an answer under way,
// and the release of a library object run with CompatLock left, as does the XT query's
// unregistration of the wake event. A poll that finds the library queries changed when it takes
// CompatLock back polls again what is held then.
//
// Events: the manager's wake event and every waiter's event (RegisterEvent) are registered with
// each library query while the query holds it, so that the lookup thread and a waiting browse
// learn of an answer when it arrives.
//
// Ownership: the manager's map points at the query without a reference; the query removes its
// entry when it is destroyed, as long as its manager is still the live singleton.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/veltoXT/compat/IServiceQuery.h"
#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"
#include "qv/vks/Vector.h"
#include "qv/vks/StringBase.h"

namespace qv {
namespace veltoXT {
namespace compat {

class ClientSocketManager;

class ServiceQuery final
    : public qv::vks::RefCountedImplementationEx<IServiceQuery, qv::vks::RefCountedCriticalSectionPolicy> {
public:
    // CompatLock held. Starts an XT query when the manager has XT enabled, else a legacy one; also
    // a legacy one when the XT library gives no query object and legacy is enabled. The status
    // tells whether the query that serves the machine started.
    ServiceQuery(ClientSocketManager& manager, const qv::vks::StringBase<>& machine, qv::vks::Status& status);

    bool Poll(bool allowLegacy, qv::vks::Status& status) override;
    bool Poll(qv::vks::Status& status) override;
    void Lookup(const qv::vks::StringBase<>& process, const qv::vks::StringBase<>& service, std::uint16_t& protocol,
                qv::vks::osdep::IPAddress& address, std::uint16_t& port, qv::vks::Status& status) override;
    void LookupWithProtocol(const qv::vks::StringBase<>& process, const qv::vks::StringBase<>& service,
                            std::uint16_t protocol, qv::vks::osdep::IPAddress& address, std::uint16_t& port,
                            qv::vks::Status& status) override;
    void GetServices(qv::vks::Vector<ServiceInfo>& services, bool flag1, bool flag2, qv::vks::Status& status) override;
    void RegisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status) override;
    void UnregisterEvent(qv::vks::osdep::Event& event) override;

    // The manager is going away: forget it and hand over the XT query (with its wake-event
    // registration) for the manager to undo. CompatLock held.
    qv::vks::RefPtr<IXTServiceQuery> DetachManager() noexcept;

    // Diagnostics: which library queries the query holds at the moment; takes CompatLock.
    void GetHeldQueries(bool& legacy, bool& xt);

private:
    ~ServiceQuery() override;

    bool LegacyEnabled() const noexcept;
    bool XtEnabled() const noexcept;
    // XT enabled and its library answering queries for this machine.
    bool XtUsable() const noexcept { return XtEnabled() && !xtRefused_; }
    // One round of Poll; false when the library queries changed while a library was polled.
    bool PollOnce(bool allowLegacy, bool& ready, qv::vks::Status& status);
    // Polls query, a library query held, with CompatLock left; false when the library queries
    // changed meanwhile.
    template <class Library>
    bool PollLibrary(const qv::vks::RefPtr<Library>& held, bool& ready, qv::vks::Status& status);
    void StartLegacyQuery(qv::vks::Status& status);
    void StartXTQuery(qv::vks::Status& status);
    void DropLegacyQuery();
    void DropXTQuery();

    ClientSocketManager* manager_;  // null once the manager is gone
    qv::vks::StringBase<> machine_;
    qv::vks::RefPtr<IVeltoServiceQuery> legacyQuery_;
    qv::vks::RefPtr<IXTServiceQuery> xtQuery_;  // registered with the manager's wake event while held
    // The XT library gave no query object the last time it was asked: the machine is served as if
    // there were no XT library, so lookups through the legacy query choose legacy only.
    bool xtRefused_ = false;
    // The events of waiting browses, registered with every library query held (not owned).
    std::vector<qv::vks::osdep::Event*> waiters_;
    // Counts every start and drop of a library query, so that a poll sees a change made while it
    // had CompatLock left.
    std::uint64_t changes_ = 0;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
