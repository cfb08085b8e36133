#include "platform/sksock/ServiceDirectoryQuery.h"

#include <windows.h>

#include "platform/sksock/DirectoryAnswers.h"
#include "platform/sksock/DirectoryConnections.h"
#include "platform/sksock/NetworkMap.h"
#include "platform/sksock/ResultCodes.h"
#include "platform/sksock/Text.h"
#include "platform/transport/DirectoryPoller.h"
#include "platform/transport/wire/DirectoryListing.h"
#include "platform/transport/wire/Frame.h"

namespace sksock {

namespace {

const transport::wire::Bytes& NoOpening()
{
    static const transport::wire::Bytes none;
    return none;
}

const transport::wire::Bytes& DirectoryQueryFrame()
{
    static const transport::wire::Bytes query =
        transport::wire::EncodeFrame(transport::wire::FrameKind::DirectoryQuery, nullptr, 0);
    return query;
}

}  // namespace

// One fetch of a query, run by the library's directory poller; holds the query until it ends.
class ServiceDirectoryQuery::FetchAsk final : public transport::BasicDirectoryAsk<transport::wire::FrameHeader> {
public:
    explicit FetchAsk(std::shared_ptr<ServiceDirectoryQuery> query)
        : BasicDirectoryAsk(DirectoryConnections(), NoOpening(), DirectoryQueryFrame()),
          query_(std::move(query))
    {
    }

    std::int32_t Prepare(transport::Endpoint& at, std::uint32_t& timeoutMs) override
    {
        try {
            NetworkMap map = NetworkMap::Load();
            refreshMs_ = map.refreshMs;
            retryMs_ = map.retryMs;
            const MapMachine* machine = map.Resolve(query_->machine_);
            if (machine == nullptr)
                return kNotFound;
            directory_ = machine->directory;
            at = directory_;
            timeoutMs = map.timeoutMs;
        } catch (...) {
            return kUnexpected;
        }
        return kSuccess;
    }

    void Done(std::int32_t code) noexcept override
    {
        std::vector<ServiceRecord> records;
        try {
            if (code == kSuccess)
                code = Decode(records);
            // The kNotFound of a machine the map does not name touches no directory.
            if (code == kSuccess)
                DirectoryAnswers::Instance().Store(directory_, entries_);
            else if (directory_.port != 0)
                DirectoryAnswers::Instance().Forget(directory_);
        } catch (...) {
            code = kUnexpected;
            records.clear();
        }
        query_->Finish(code, std::move(records), directory_.ipv4, refreshMs_, retryMs_);
    }

private:
    std::int32_t Decode(std::vector<ServiceRecord>& records)
    {
        const transport::wire::Frame& frame = Answer();
        if (frame.kind != static_cast<std::uint8_t>(transport::wire::FrameKind::DirectoryListing) ||
            !transport::wire::DecodeDirectoryListing(frame.body, entries_))
            return kProtocolError;
        records.reserve(entries_.size());
        for (const transport::wire::DirectoryEntry& e : entries_) {
            ServiceRecord r;
            if (!Utf8ToWide(e.process, r.process) || !Utf8ToWide(e.service, r.service) ||
                !Utf8ToWide(e.text1, r.text1) || !Utf8ToWide(e.text2, r.text2))
                return kProtocolError;
            r.protocols = e.protocols;
            r.port = e.port;
            r.list1 = e.list1;
            r.list2 = e.list2;
            r.data = e.data;
            records.push_back(std::move(r));
        }
        return kSuccess;
    }

    const std::shared_ptr<ServiceDirectoryQuery> query_;
    transport::Endpoint directory_;
    std::uint32_t refreshMs_ = NetworkMap::kDefaultRefreshMs;
    std::uint32_t retryMs_ = NetworkMap::kDefaultRetryMs;
    std::vector<transport::wire::DirectoryEntry> entries_;
};

std::shared_ptr<ServiceDirectoryQuery> ServiceDirectoryQuery::Start(std::wstring machine)
{
    std::shared_ptr<ServiceDirectoryQuery> q(new ServiceDirectoryQuery(std::move(machine)));
    // Held until fetching_ is set: a quick RunFetch could otherwise clear it first, and the late
    // true would block every later fetch.
    std::lock_guard<std::mutex> lock(q->mutex_);
    q->StartFetch();
    return q;
}

void ServiceDirectoryQuery::StartFetch()
{
    transport::DirectoryPoller::Instance().Submit(std::make_shared<FetchAsk>(shared_from_this()));
    fetching_ = true;
    waited_ = false;
}

void ServiceDirectoryQuery::Finish(std::int32_t code, std::vector<ServiceRecord> records, std::uint32_t ipv4,
                                   std::uint32_t refreshMs, std::uint32_t retryMs) noexcept
{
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
    // waited_ is set before waiting because the wait releases mutex_: other Polls meanwhile return
    // at once, and each fetch is waited for at most once.
    if (!answered_ && fetching_ && !waited_) {
        waited_ = true;
        fetched_.wait_for(lock, std::chrono::milliseconds(kAnswerWaitMs), [this] { return !fetching_; });
    }
    if (answered_) {
        // With refreshMs_ 30000, a Poll 29999 ms after the last fetch ended starts nothing; at
        // 30000 it starts one and still answers true from the old list.
        if (!fetching_ && Clock::now() - doneAt_ >= std::chrono::milliseconds(refreshMs_))
            StartFetch();
        code = kSuccess;
        return true;
    }
    // The Poll that starts a retry still returns the old failure; the next one may wait, as
    // StartFetch cleared waited_.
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
