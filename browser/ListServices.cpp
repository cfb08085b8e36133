/*
 * Lists a machine's services by polling its service query on the calling thread, which sleeps
 * between polls. Records are appended only once the query has answered and its services were read,
 * so a failure status leaves out unchanged.
 */
#include "browser/ListServices.h"

#include <algorithm>

#include "browser/NewBrowseString.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/IServiceQuery.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ServiceInfo.h"
#include "qv/vks/osdep/Sleep.h"

namespace skbrow {

namespace compat = qv::veltoXT::compat;
using qv::vks::StringBase;

namespace {

std::uint16_t ServiceType(const StringBase<>& service)
{
    // The type decides whether the record can be browsed further: RecordBrowseKind maps the
    // "PROCESS" type to ProcessManager and refuses the other three.
    if (service == StringBase<>(L"PROCESS"))
        return BrowseTypeProcessManager;
    if (service == StringBase<>(L"MARLOCK"))
        return BrowseTypeMarlock;
    if (service == StringBase<>(L"AlarmServer"))
        return BrowseTypeAlarmServer;
    return BrowseTypeService;
}

// Polls until the query answers, fails, or polls waits of 100 ms have passed.
void AwaitServices(compat::IServiceQuery& query, std::uint32_t polls, qv::vks::Status& status)
{
    // Polling comes before sleeping, so a query that has already answered costs no wait. Even with
    // polls 0 there is one poll and one sleep before the time-out.
    for (std::uint32_t count = 0;;) {
        if (query.Poll(status) || status.Failed())
            return;
        qv::vks::osdep::Sleep(100);
        if (++count >= polls) {
            status.SetFailure(compat::kCodeTimedOut);
            return;
        }
    }
}

}  // namespace

std::int32_t ListServices(const StringBase<>& machine, std::uint32_t classAdsTimeoutMs,
                          std::vector<OwnedBrowseRecord>& out)
{
    // Testing against 2500 before doubling keeps a huge time-out from wrapping in 32 bits. 1000 ms
    // gives 2000 / 100 = 20 polls, 3000 ms gives 50, and 30 ms gives 0.
    const std::uint32_t polls =
        std::min<std::uint32_t>(classAdsTimeoutMs > 2500 ? 5000 : 2 * classAdsTimeoutMs, 5000) / 100;
    qv::vks::Status status;
    qv::vks::RefPtr<compat::IServiceQuery> query = compat::GetServiceQuery(machine, status);
    if (!query) {
        // A null query without a failure status would otherwise be answered as success with
        // nothing listed.
        if (!status.Failed())
            status.SetFailure(compat::kCodeNoManager);
        return status.Code();
    }
    AwaitServices(*query, polls, status);
    if (status.Failed())
        return status.Code();
    qv::vks::Vector<compat::ServiceInfo> services;
    query->GetServices(services, false, false, status);
    if (status.Failed())
        return status.Code();
    for (const compat::ServiceInfo& info : services) {
        OwnedBrowseRecord rec;
        // Name, Separator, Number, Word1 and Type; unlike a machine record, it announces no Extra.
        rec->fieldMask = 0x008F;
        rec->Name = NewBrowseString(info.process);
        rec->Separator[0] = L'\\';
        rec->Type = ServiceType(info.service);
        out.push_back(std::move(rec));
    }
    return status.Code();
}

}  // namespace skbrow
