#include "browser/ListServices.h"

#include <algorithm>
#include <chrono>

#include "browser/NewBrowseString.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/IServiceQuery.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ServiceInfo.h"
#include "qv/veltoXT/compat/ServiceQueryWaiter.h"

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

// Polls until the query answers or fails, or until polls periods of 100 ms (at least one) have
// passed. Between polls it waits for the query's news, for at most the rest of the period, so
// that an answer is taken as it arrives and a missed one costs no more than the period.
void AwaitServices(compat::IServiceQuery& query, std::uint32_t polls, qv::vks::Status& status)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kPeriod(100);
    const Clock::time_point start = Clock::now();
    // An answer that is in already (the first poll may wait briefly for one under way) needs no
    // waiter. The loop polls again once the waiter is registered, so no news falls between.
    if (query.Poll(status) || status.Failed())
        return;
    compat::ServiceQueryWaiter waiter(query);
    const Clock::time_point deadline = start + kPeriod * std::max<std::uint32_t>(polls, 1);
    Clock::time_point periodEnd = start + kPeriod;
    for (;;) {
        if (query.Poll(status) || status.Failed())
            return;
        Clock::time_point now = Clock::now();
        while (periodEnd <= now)
            periodEnd += kPeriod;
        const Clock::time_point until = std::min(periodEnd, deadline);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        const bool news = waiter.Wait(wait > 0 ? static_cast<std::uint32_t>(wait) : 0);
        if (!news && Clock::now() >= deadline) {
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
