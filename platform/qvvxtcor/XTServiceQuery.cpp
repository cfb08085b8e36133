#include <windows.h>

#include "platform/qvvxtcor/XTServiceQuery.h"

#include "platform/qvvxtcor/XTDirectoryConnections.h"
#include "platform/qvvxtcor/XTNetworkMap.h"
#include "platform/qvvxtcor/XTResultCodes.h"
#include "platform/qvvxtcor/XTText.h"
#include "platform/qvvxtcor/wire/XTHandshake.h"
#include "platform/transport/DirectoryPoller.h"

#include <new>

namespace qvvxtcor {

namespace {

qv::vks::Vector<uint16_t> List(const std::vector<std::uint16_t>& values)
{
    qv::vks::Vector<uint16_t> out;
    out.reserve(static_cast<uint32_t>(values.size()));
    for (std::uint16_t v : values)
        out.push_back(v);
    return out;
}

}  // namespace

XTServiceQuery* XTServiceQuery::Create(const std::wstring& machine, qv::vks::Status& status)
{
    XTServiceQuery* query = nullptr;
    try {
        query = new XTServiceQuery(machine);
    } catch (const std::bad_alloc&) {
        status.SetFailure(kOutOfMemory);
        return nullptr;
    }
    bool started;
    {
        std::lock_guard<std::mutex> lock(query->mutex_);
        started = query->StartFetch();
    }
    if (!started) {
        delete query;
        status.SetFailure(kOutOfMemory);
        return nullptr;
    }
    status.SetSuccess();
    return query;
}

XTServiceQuery::XTServiceQuery(std::wstring machine)
    : machine_(std::move(machine))
{
}

uint32_t XTServiceQuery::Release()
{
    const uint32_t left = refs_.Release();
    if (left == 0)
        delete this;
    return left;
}

// One fetch of a query, run by the library's directory poller; holds a reference on the query
// (taken by StartFetch) until it ends.
class XTServiceQuery::FetchAsk final : public transport::BasicDirectoryAsk<wire::XTFrameHeader> {
public:
    explicit FetchAsk(XTServiceQuery& query)
        : BasicDirectoryAsk(XTDirectoryConnections(), Preface(), QueryFrame()),
          query_(query)
    {
    }

    std::int32_t Prepare(transport::Endpoint& at, std::uint32_t& timeoutMs) override
    {
        try {
            const XTNetworkMap map = XTNetworkMap::Load();
            refreshMs_ = map.refreshMs;
            retryMs_ = map.retryMs;
            const XTMapMachine* machine = map.Resolve(query_.machine_);
            if (machine == nullptr)
                return static_cast<std::int32_t>(kNotConnected);
            at = machine->directory;
            ipv4_ = machine->directory.ipv4;
            timeoutMs = map.timeoutMs;
        } catch (const std::bad_alloc&) {
            return static_cast<std::int32_t>(kOutOfMemory);
        } catch (...) {
            return static_cast<std::int32_t>(kUnexpected);
        }
        return 0;
    }

    void Done(std::int32_t result) noexcept override
    {
        std::uint32_t code = static_cast<std::uint32_t>(result);
        std::vector<Service> services;
        try {
            if (code == kSuccess)
                code = Decode(services);
        } catch (const std::bad_alloc&) {
            code = kOutOfMemory;
        } catch (...) {
            code = kUnexpected;
        }
        if (code != kSuccess)
            services.clear();
        query_.Finish(code, std::move(services), ipv4_, refreshMs_, retryMs_);
    }

private:
    static const wire::Bytes& Preface()
    {
        static const wire::Bytes preface(wire::kPreface, wire::kPreface + wire::kPrefaceSize);
        return preface;
    }
    static const wire::Bytes& QueryFrame()
    {
        static const wire::Bytes query =
            wire::EncodeXTFrame(wire::XTKind::DirectoryQuery, wire::EncodeU16Body(wire::kXTWireVersion));
        return query;
    }

    std::uint32_t Decode(std::vector<Service>& services)
    {
        wire::XTFrame& answer = Answer();
        std::vector<wire::XTDirectoryEntry> entries;
        if (answer.type != static_cast<std::uint8_t>(wire::XTKind::DirectoryListing) ||
            !wire::DecodeXTListing(answer.payload, entries))
            return kProtocolError;
        services.reserve(entries.size());
        for (wire::XTDirectoryEntry& e : entries) {
            Service s;
            if (!Utf8ToWide(e.process, s.process) || !Utf8ToWide(e.service, s.service))
                continue;
            s.entry = std::move(e);
            services.push_back(std::move(s));
        }
        return kSuccess;
    }

    XTServiceQuery& query_;
    std::uint32_t ipv4_ = 0;
    std::uint32_t refreshMs_ = 2000;
    std::uint32_t retryMs_ = 1000;
};

bool XTServiceQuery::StartFetch()
{
    if (fetching_)
        return true;
    // The fetch's reference, never the receiver's.
    refs_.Hold();
    try {
        transport::DirectoryPoller::Instance().Submit(std::make_shared<FetchAsk>(*this));
    } catch (...) {
        refs_.Release();
        return false;
    }
    fetching_ = true;
    waited_ = false;
    return true;
}

void XTServiceQuery::Finish(std::uint32_t code, std::vector<Service> services, std::uint32_t ipv4,
                            std::uint32_t refreshMs, std::uint32_t retryMs) noexcept
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fetching_ = false;
        lastCode_ = code;
        doneAt_ = Clock::now();
        refreshMs_ = refreshMs;
        retryMs_ = retryMs;
        haveListing_ = code == kSuccess;
        if (haveListing_) {
            ipv4_ = ipv4;
            services_.swap(services);
        } else {
            services_.clear();
        }
        for (const Registration& r : events_)
            r.event.Set();
    }
    fetched_.notify_all();
    Release();
}

// Returns true whenever a listing is held, even an old one. False with a success status means that
// no fetch has finished yet; false with a failure carries the last fetch's code.
bool XTServiceQuery::Poll(qv::vks::Status& status)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Only one Poll waits for a given fetch, for at most kAnswerWaitMs; others return at once. The
    // wait gives up mutex_ so that Fetch can publish.
    if (!haveListing_ && fetching_ && !waited_) {
        waited_ = true;
        fetched_.wait_for(lock, std::chrono::milliseconds(kAnswerWaitMs), [this] { return !fetching_; });
    }
    const auto age = Clock::now() - doneAt_;
    if (haveListing_) {
        // With refreshMs_ at 2000, a poll 2500 ms after the last fetch still answers from the old
        // listing while a new fetch runs behind it.
        if (!fetching_ && age >= std::chrono::milliseconds(refreshMs_))
            StartFetch();
        status.SetSuccess();
        return true;
    }
    // With retryMs_ at 1000, polls within a second of a failure only repeat its code.
    if (!fetching_ && age >= std::chrono::milliseconds(retryMs_))
        StartFetch();
    if (lastCode_ == kSuccess)
        status.SetSuccess();
    else
        status.SetFailure(lastCode_);
    return false;
}

void XTServiceQuery::RegisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status)
{
    // The original handle value serves only as the key for UnregisterEvent. Signals go through the
    // duplicate, which stays valid if the client closes its own handle.
    void* original = event.GetHandle();
    HANDLE duplicate = nullptr;
    if (original == nullptr || !DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &duplicate, 0,
                                                FALSE, DUPLICATE_SAME_ACCESS)) {
        status.SetFailure(kInvalidArgument);
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(Registration{original, ScopedEventHandle(duplicate)});
        // News that came before the registration is news to the registrant.
        if (!fetching_ || haveListing_)
            events_.back().event.Set();
        status.SetSuccess();
    } catch (const std::bad_alloc&) {
        CloseHandle(duplicate);
        status.SetFailure(kOutOfMemory);
    }
}

void XTServiceQuery::UnregisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        // Removes one registration per call, so an event registered twice must be unregistered
        // twice.
        if (it->original == event.GetHandle()) {
            events_.erase(it);
            status.SetSuccess();
            return;
        }
    }
    status.SetFailure(kNotFound);
}

void XTServiceQuery::GetServices(qv::vks::Vector<qv::veltoXT::compat::ServiceInfo>& services, bool /*flag1*/,
                                 bool /*flag2*/, qv::vks::Status& status)
{
    try {
        // Built aside and moved out at the end, so a failure leaves the caller's vector unchanged.
        qv::vks::Vector<qv::veltoXT::compat::ServiceInfo> out;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!haveListing_) {
                // Before the first fetch ends lastCode_ can still be kSuccess, which must not be
                // reported as a failure code.
                status.SetFailure(lastCode_ == kSuccess ? kNotConnected : lastCode_);
                return;
            }
            out.reserve(static_cast<uint32_t>(services_.size()));
            for (const Service& s : services_) {
                qv::veltoXT::compat::ServiceInfo info;
                info.process = Text(s.process);
                info.service = Text(s.service);
                info.list1 = List(s.entry.list1);
                info.list2 = List(s.entry.list2);
                info.text1 = TextFromUtf8(s.entry.text1);
                info.text2 = TextFromUtf8(s.entry.text2);
                if (!s.entry.data.empty())
                    info.data.append(s.entry.data.data(), s.entry.data.size());
                out.push_back(std::move(info));
            }
        }
        services = std::move(out);
        status.SetSuccess();
    } catch (...) {
        status.SetFailure(kOutOfMemory);
    }
}

void XTServiceQuery::Lookup(const qv::vks::StringBase<>& process, const qv::vks::StringBase<>& service,
                            std::uint16_t protocol, qv::vks::osdep::IPAddress& address, std::uint16_t& port,
                            qv::vks::Status& status)
{
    const std::uint8_t bit = transport::wire::ProtocolBit(protocol);
    if (bit == 0) {
        status.SetFailure(kInvalidArgument);
        return;
    }
    const std::wstring wantedProcess = Wide(process), wantedService = Wide(service);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!haveListing_) {
        status.SetFailure(lastCode_ == kSuccess ? kNotConnected : lastCode_);
        return;
    }
    for (const Service& s : services_) {
        if ((s.entry.protocols & bit) != 0 && SameName(s.process, wantedProcess) &&
            SameName(s.service, wantedService)) {
            address = qv::vks::osdep::IPAddress(&ipv4_, sizeof ipv4_, qv::vks::osdep::IPAddress::FamilyIPv4);
            port = s.entry.port;
            status.SetSuccess();
            return;
        }
    }
    status.SetFailure(kNotFound);
}

void XTServiceQuery::Reserved5(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }
void XTServiceQuery::Reserved6(qv::vks::Status& status) { status.SetFailure(kNotImplemented); }

}  // namespace qvvxtcor
