#include "platform/sksock/ServiceDirectoryQuery.h"

#include <windows.h>

#include "platform/sksock/DirectoryClient.h"
#include "platform/sksock/LibraryThread.h"
#include "platform/sksock/NetworkMap.h"
#include "platform/sksock/ResultCodes.h"
#include "platform/sksock/Text.h"
#include "platform/transport/wire/DirectoryListing.h"

namespace sksock {

std::shared_ptr<ServiceDirectoryQuery> ServiceDirectoryQuery::Start(std::wstring machine)
{
    std::shared_ptr<ServiceDirectoryQuery> q(new ServiceDirectoryQuery(std::move(machine)));
    std::lock_guard<std::mutex> lock(q->mutex_);
    q->StartFetch();
    return q;
}

void ServiceDirectoryQuery::StartFetch()
{
    auto self = shared_from_this();
    StartLibraryThread([self] { self->RunFetch(); });
    fetching_ = true;
    waited_ = false;
}

std::int32_t ServiceDirectoryQuery::Fetch(std::vector<ServiceRecord>& records, std::uint32_t& ipv4,
                                          std::uint32_t& refreshMs, std::uint32_t& retryMs)
{
    NetworkMap map = NetworkMap::Load();
    refreshMs = map.refreshMs;
    retryMs = map.retryMs;
    const MapMachine* machine = map.Resolve(machine_);
    if (machine == nullptr)
        return kNotFound;
    std::vector<transport::wire::DirectoryEntry> entries;
    std::int32_t code = FetchDirectory(machine->directory, map.timeoutMs, entries);
    if (code != kSuccess)
        return code;
    records.reserve(entries.size());
    for (transport::wire::DirectoryEntry& e : entries) {
        ServiceRecord r;
        if (!Utf8ToWide(e.process, r.process) || !Utf8ToWide(e.service, r.service) || !Utf8ToWide(e.text1, r.text1) ||
            !Utf8ToWide(e.text2, r.text2))
            return kProtocolError;
        r.protocols = e.protocols;
        r.port = e.port;
        r.list1 = std::move(e.list1);
        r.list2 = std::move(e.list2);
        r.data = std::move(e.data);
        records.push_back(std::move(r));
    }
    ipv4 = machine->directory.ipv4;
    return kSuccess;
}

void ServiceDirectoryQuery::RunFetch() noexcept
{
    std::vector<ServiceRecord> records;
    std::uint32_t ipv4 = 0;
    std::uint32_t refreshMs = NetworkMap::kDefaultRefreshMs;
    std::uint32_t retryMs = NetworkMap::kDefaultRetryMs;
    std::int32_t code;
    try {
        code = Fetch(records, ipv4, refreshMs, retryMs);
    } catch (...) {
        code = kUnexpected;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fetching_ = false;
        doneAt_ = Clock::now();
        refreshMs_ = refreshMs;
        retryMs_ = retryMs;
        lastCode_ = code;
        answered_ = code == kSuccess;
        // A machine that stopped answering offers nothing any more.
        records_.swap(records);
        ipv4_ = answered_ ? ipv4 : 0;
        for (const Registration& r : events_)
            SetEvent(r.event.Get());
    }
    fetched_.notify_all();
}

bool ServiceDirectoryQuery::Poll(std::int32_t& code)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!answered_ && fetching_ && !waited_) {
        waited_ = true;
        fetched_.wait_for(lock, std::chrono::milliseconds(kAnswerWaitMs), [this] { return !fetching_; });
    }
    if (answered_) {
        if (!fetching_ && Clock::now() - doneAt_ >= std::chrono::milliseconds(refreshMs_))
            StartFetch();
        code = kSuccess;
        return true;
    }
    if (!fetching_ && lastCode_ != kSuccess && Clock::now() - doneAt_ >= std::chrono::milliseconds(retryMs_))
        StartFetch();
    code = lastCode_;
    return false;
}

void ServiceDirectoryQuery::AddEvent(void* original, qv::vks::osdep::ScopedHandle duplicate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Registration{original, std::move(duplicate)});
    // News that came before the registration is news to the registrant.
    if (!fetching_ || answered_)
        SetEvent(events_.back().event.Get());
}

bool ServiceDirectoryQuery::RemoveEvent(void* original)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->original == original) {
            events_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<ServiceRecord> ServiceDirectoryQuery::Services() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

bool ServiceDirectoryQuery::Lookup(const std::wstring& process, const std::wstring& service, std::uint32_t protocol,
                                   std::uint32_t& ipv4, std::uint16_t& port) const
{
    std::uint8_t bit = transport::wire::ProtocolBit(protocol);
    if (bit == 0)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const ServiceRecord& r : records_) {
        if ((r.protocols & bit) != 0 && SameName(r.process, process) && SameName(r.service, service)) {
            ipv4 = ipv4_;
            port = r.port;
            return true;
        }
    }
    return false;
}

}  // namespace sksock
