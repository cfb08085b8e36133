#include "qv/veltoXT/compat/ServiceQuery.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/CompatLock.h"
#include "qv/veltoXT/compat/Protocol.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ScopedLeave.h"
#include "qv/vks/exception/ExceptionToErrorCode.h"

#define QV_SOURCE "qv\\veltoXT\\compat\\ServiceQuery"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::StringBase;
using qv::vks::osdep::CriticalSectionGuard;
using qv::vks::osdep::Event;
using qv::vks::osdep::IPAddress;

namespace {

// The legacy library answers an IPv4 address as a u32 whose bytes are in network order.
IPAddress AddressFromLegacy(std::uint32_t ipv4)
{
    std::uint8_t bytes[4];
    std::memcpy(bytes, &ipv4, sizeof bytes);
    return IPAddress(bytes, sizeof bytes, IPAddress::FamilyIPv4);
}

// A waiter's event with a library query; a failure goes into status, a success leaves it.
template <class Library>
void RegisterWaiter(Library& query, Event& event, Status& status)
{
    Status registered;
    query.RegisterEvent(event, registered);
    if (registered.Failed())
        status = registered;
}

template <class Library>
void UnregisterWaiters(Library& query, const std::vector<Event*>& waiters)
{
    for (Event* waiter : waiters) {
        Status scratch;
        query.UnregisterEvent(*waiter, scratch);
    }
}

}  // namespace

ServiceQuery::ServiceQuery(ClientSocketManager& manager, const StringBase<>& machine, Status& status)
    : RefCountedImplementationEx(CompatLock()),
      manager_(&manager),
      machine_(machine)
{
    if (manager.XtEnabled()) {
        StartXTQuery(status);
        // An XT library that gives no query object leaves the machine to the legacy library, as
        // when there is no XT library at all.
        if (!xtQuery_ && LegacyEnabled())
            StartLegacyQuery(status);
    } else {
        StartLegacyQuery(status);
    }
}

ServiceQuery::~ServiceQuery()
{
    // CompatLock held by the Release that destroys the query.
    if (ClientSocketManager::IsLive(manager_))
        manager_->RemoveQuery(machine_, this);
    DropLegacyQuery();
    DropXTQuery();
}

bool ServiceQuery::LegacyEnabled() const noexcept { return manager_ != nullptr && manager_->LegacyEnabled(); }

bool ServiceQuery::XtEnabled() const noexcept { return manager_ != nullptr && manager_->XtEnabled(); }

void ServiceQuery::StartLegacyQuery(Status& status)
{
    legacyQuery_ = tqa_NewVeltoServiceQuery(machine_);
    if (!legacyQuery_) {
        status.SetFailure(kCodeNotConnected);
        return;
    }
    ++changes_;
    status.SetSuccess();
    // A failed registration leaves the lookup thread its tick and a waiter its own polls.
    Status scratch;
    if (manager_ != nullptr)
        legacyQuery_->RegisterEvent(manager_->WakeEvent(), scratch);
    for (Event* waiter : waiters_)
        RegisterWaiter(*legacyQuery_, *waiter, scratch);
}

void ServiceQuery::StartXTQuery(Status& status)
{
    RefPtr<IVeltoXT4> xt = manager_ != nullptr ? manager_->XT() : RefPtr<IVeltoXT4>();
    if (!xt) {
        status.SetFailure(kCodeNotConnected);
        return;
    }
    xtQuery_ = xt->CreateServiceQuery(machine_, status);
    xtRefused_ = !xtQuery_;
    if (!xtQuery_)
        return;
    ++changes_;
    if (status.Succeeded()) {
        xtQuery_->RegisterEvent(manager_->WakeEvent(), status);
        Status scratch;
        for (Event* waiter : waiters_)
            RegisterWaiter(*xtQuery_, *waiter, scratch);
    }
}

void ServiceQuery::DropLegacyQuery()
{
    RefPtr<IVeltoServiceQuery> query = std::move(legacyQuery_);
    if (!query)
        return;
    ++changes_;
    // Still under CompatLock, so that neither a waiter's event nor the wake event can go first.
    UnregisterWaiters(*query, waiters_);
    if (manager_ != nullptr) {
        Status scratch;
        query->UnregisterEvent(manager_->WakeEvent(), scratch);
    }
    ScopedLeave unlocked(CompatLock());
    query.reset();
}

void ServiceQuery::DropXTQuery()
{
    RefPtr<IXTServiceQuery> query = std::move(xtQuery_);
    if (!query)
        return;
    ++changes_;
    // A waiter's event may go as soon as CompatLock is left.
    UnregisterWaiters(*query, waiters_);
    ClientSocketManager* manager = manager_;
    ScopedLeave unlocked(CompatLock());
    if (manager != nullptr) {
        Status scratch;
        query->UnregisterEvent(manager->WakeEvent(), scratch);
    }
    query.reset();
}

RefPtr<IXTServiceQuery> ServiceQuery::DetachManager() noexcept
{
    // The wake event is closed once the manager is gone.
    if (legacyQuery_ && manager_ != nullptr) {
        Status scratch;
        legacyQuery_->UnregisterEvent(manager_->WakeEvent(), scratch);
    }
    if (xtQuery_) {
        UnregisterWaiters(*xtQuery_, waiters_);
        ++changes_;
    }
    manager_ = nullptr;
    return std::move(xtQuery_);
}

void ServiceQuery::RegisterEvent(Event& event, Status& status)
{
    try {
        CriticalSectionGuard compat(CompatLock());
        waiters_.push_back(&event);
        status.SetSuccess();
        if (legacyQuery_)
            RegisterWaiter(*legacyQuery_, event, status);
        if (xtQuery_)
            RegisterWaiter(*xtQuery_, event, status);
    } catch (const std::exception& e) {
        status.SetFailure(Status::FailureCode(qv::vks::exception::ExceptionToErrorCode(e)));
    }
}

void ServiceQuery::UnregisterEvent(Event& event)
{
    CriticalSectionGuard compat(CompatLock());
    auto it = std::find(waiters_.begin(), waiters_.end(), &event);
    if (it == waiters_.end())
        return;
    waiters_.erase(it);
    const std::vector<Event*> one{&event};
    if (legacyQuery_)
        UnregisterWaiters(*legacyQuery_, one);
    if (xtQuery_)
        UnregisterWaiters(*xtQuery_, one);
}

void ServiceQuery::GetHeldQueries(bool& legacy, bool& xt)
{
    CriticalSectionGuard compat(CompatLock());
    legacy = static_cast<bool>(legacyQuery_);
    xt = static_cast<bool>(xtQuery_);
}

bool ServiceQuery::Poll(bool allowLegacy, Status& status)
{
    CriticalSectionGuard compat(CompatLock());
    bool ready = false;
    // Another caller started or dropped a library query while this one polled: poll again.
    while (!PollOnce(allowLegacy, ready, status)) {
    }
    return ready;
}

template <class Library>
bool ServiceQuery::PollLibrary(const RefPtr<Library>& held, bool& ready, Status& status)
{
    RefPtr<Library> query = held;
    const std::uint64_t changes = changes_;
    {
        ScopedLeave unlocked(CompatLock());
        ready = query->Poll(status);
    }
    if (changes_ == changes)
        return true;
    // Dropped meanwhile, query may hold the last reference.
    ScopedLeave unlocked(CompatLock());
    query.reset();
    return false;
}

bool ServiceQuery::PollOnce(bool allowLegacy, bool& ready, Status& status)
{
    status.SetFailure(kCodeNotConnected);
    ready = false;
    bool xtFailed = false;
    if (xtQuery_) {
        if (!PollLibrary(xtQuery_, ready, status))
            return false;
        if (ready && legacyQuery_) {
            DropLegacyQuery();
        } else if (status.Failed()) {
            if (HasCode(status, kCodeXTNotConnected))
                status.SetFailure(kCodeNotConnected);
            if (!allowLegacy)
                return true;
            if (!legacyQuery_ && LegacyEnabled()) {
                Status ignored;
                StartLegacyQuery(ignored);
                status.SetSuccess();
                ready = false;
                return true;
            }
            xtFailed = true;
        }
    }
    if (!xtFailed && !allowLegacy)
        return true;
    if (!legacyQuery_)
        return true;
    if (!PollLibrary(legacyQuery_, ready, status))
        return false;
    if (ready && xtQuery_) {
        DropXTQuery();
        return true;
    }
    if (status.Succeeded() || xtQuery_ || !XtEnabled())
        return true;
    // The legacy query failed and XT is allowed: race an XT query; the caller keeps the failure.
    Status ignored;
    StartXTQuery(ignored);
    ready = false;
    return true;
}

bool ServiceQuery::Poll(Status& status) { return Poll(true, status); }

void ServiceQuery::Lookup(const StringBase<>& process, const StringBase<>& service, std::uint16_t& protocol,
                          IPAddress& address, std::uint16_t& port, Status& status)
{
    CriticalSectionGuard compat(CompatLock());
    if (xtQuery_) {
        status.SetFailure(kCodeFail);
        if (XtEnabled()) {
            xtQuery_->Lookup(process, service, kProtocolXT, address, port, status);
            if (status.Succeeded()) {
                protocol = kProtocolXT;
                return;
            }
        }
        if (LegacyEnabled()) {
            xtQuery_->Lookup(process, service, kProtocolLegacy, address, port, status);
            if (status.Succeeded())
                protocol = kProtocolLegacy;
        }
        return;
    }
    if (legacyQuery_) {
        status.SetSuccess();
        std::uint32_t ipv4 = 0;
        if (XtUsable() && legacyQuery_->Lookup(process, service, kProtocolXT, ipv4, port)) {
            protocol = kProtocolXT;
            address = AddressFromLegacy(ipv4);
        } else if (LegacyEnabled() && legacyQuery_->Lookup(process, service, kProtocolLegacy, ipv4, port)) {
            protocol = kProtocolLegacy;
            address = AddressFromLegacy(ipv4);
        } else {
            status.SetFailure(kCodeServiceNotFound);
        }
        return;
    }
    status.SetFailure(kCodeNotConnected);
}

// Unlike Lookup, this passes the caller's protocol straight on and does not ask the manager
// whether it is enabled.
void ServiceQuery::LookupWithProtocol(const StringBase<>& process, const StringBase<>& service, std::uint16_t protocol,
                                      IPAddress& address, std::uint16_t& port, Status& status)
{
    CriticalSectionGuard compat(CompatLock());
    if (xtQuery_) {
        xtQuery_->Lookup(process, service, protocol, address, port, status);
        return;
    }
    if (legacyQuery_) {
        std::uint32_t ipv4 = 0;
        if (legacyQuery_->Lookup(process, service, protocol, ipv4, port)) {
            address = AddressFromLegacy(ipv4);
            status.SetSuccess();
        } else {
            status.SetFailure(kCodeServiceNotFound);
        }
        return;
    }
    status.SetFailure(kCodeNotConnected);
}

void ServiceQuery::GetServices(qv::vks::Vector<ServiceInfo>& services, bool flag1, bool flag2, Status& status)
{
    CriticalSectionGuard compat(CompatLock());
    if (xtQuery_) {
        xtQuery_->GetServices(services, flag1, flag2, status);
        return;
    }
    if (legacyQuery_) {
        status.SetSuccess();
        qv::vks::Vector<ServiceInfo> listed = legacyQuery_->GetServices(status);
        qv::vks::Vector<ServiceInfo> copy;
        for (const ServiceInfo& info : listed)
            copy.push_back(info);
        // The caller's list is replaced whatever status the legacy call left. If no query is held,
        // it is not touched.
        services = std::move(copy);
        return;
    }
    status.SetFailure(kCodeNotConnected);
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
