#include "qv/veltoXT/compat/ServiceQuery.h"

#include <cstring>
#include <utility>

#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/CompatLock.h"
#include "qv/veltoXT/compat/Protocol.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ScopedLeave.h"

#define QV_SOURCE "qv\\veltoXT\\compat\\ServiceQuery"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::StringBase;
using qv::vks::osdep::CriticalSectionGuard;
using qv::vks::osdep::IPAddress;

namespace {

// The legacy library answers an IPv4 address as a u32 whose bytes are in network order.
IPAddress AddressFromLegacy(std::uint32_t ipv4)
{
    std::uint8_t bytes[4];
    std::memcpy(bytes, &ipv4, sizeof bytes);
    return IPAddress(bytes, sizeof bytes, IPAddress::FamilyIPv4);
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
    if (legacyQuery_)
        status.SetSuccess();
    else
        status.SetFailure(kCodeNotConnected);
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
    if (xtQuery_ && status.Succeeded())
        xtQuery_->RegisterEvent(manager_->WakeEvent(), status);
}

void ServiceQuery::DropLegacyQuery()
{
    RefPtr<IVeltoServiceQuery> query = std::move(legacyQuery_);
    if (!query)
        return;
    ScopedLeave unlocked(CompatLock());
    query.reset();
}

void ServiceQuery::DropXTQuery()
{
    RefPtr<IXTServiceQuery> query = std::move(xtQuery_);
    if (!query)
        return;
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
    manager_ = nullptr;
    return std::move(xtQuery_);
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
    status.SetFailure(kCodeNotConnected);
    bool ready = false;
    bool xtFailed = false;
    if (xtQuery_) {
        ready = xtQuery_->Poll(status);
        if (ready && legacyQuery_) {
            DropLegacyQuery();
        } else if (status.Failed()) {
            if (HasCode(status, kCodeXTNotConnected))
                status.SetFailure(kCodeNotConnected);
            if (!allowLegacy)
                return ready;
            if (!legacyQuery_ && LegacyEnabled()) {
                Status ignored;
                StartLegacyQuery(ignored);
                status.SetSuccess();
                return false;
            }
            xtFailed = true;
        }
    }
    if (!xtFailed && !allowLegacy)
        return ready;
    if (!legacyQuery_)
        return ready;
    ready = legacyQuery_->Poll(status);
    if (ready && xtQuery_) {
        DropXTQuery();
        return true;
    }
    if (status.Succeeded() || xtQuery_ || !XtEnabled())
        return ready;
    // The legacy query failed and XT is allowed: race an XT query; the caller keeps the failure.
    Status ignored;
    StartXTQuery(ignored);
    return false;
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
        services = std::move(copy);
        return;
    }
    status.SetFailure(kCodeNotConnected);
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
