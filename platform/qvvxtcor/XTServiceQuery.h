// The XT view of one machine's services (IVeltoXT4's slot 9): the listing of the machine's XT
// directory (docs/xt-protocol.md), fetched by the library's directory poller
// (platform/transport/DirectoryPoller.h: no thread of the query's own).
//
// Polls answer false with success while the first fetch runs, true once a listing arrived, false
// with the failure once a fetch failed. The first poll of a fetch made while no listing is in
// waits up to kAnswerWaitMs for that fetch to end, and then answers as above. A poll after the listing is older than the map's
// refresh-ms fetches it again in the background (the old listing answers meanwhile; a failed
// refresh drops it); a poll after a failure older than retry-ms tries again. Every event
// registered with the query is set as soon as a fetch ends, on the poller's thread.
//
// Lock: mutex_ guards every field below it; no socket call runs under it. The product polls under
// its own process-wide lock: the one bounded wait per fetch holds that lock at most kAnswerWaitMs,
// and cannot deadlock, because the poller's thread takes no lock but mutex_ (released while
// waiting) and leaf locks (the poller's, the map cache's, the kept connections'), and calls
// nobody (it only sets the registered events). StartFetch hands a fetch to the poller under mutex_.
//
// Lifetime: a fetch holds a reference on the query until it ends; the reference the
// query is made with stands until the receiver's first AddRef takes it over (HandedOutCount.h),
// so a fetch that ends before the receiver has its reference cannot destroy the query.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/qvvxtcor/HandedOutCount.h"
#include "platform/qvvxtcor/ScopedEventHandle.h"
#include "platform/qvvxtcor/wire/XTListing.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"

namespace qvvxtcor {

class XTServiceQuery final : public qv::veltoXT::IXTServiceQuery {
public:
    // A query that has started its first fetch. The object carries no reference for the caller,
    // whose first AddRef takes over the one it is made with.
    static XTServiceQuery* Create(const std::wstring& machine, qv::vks::Status& status);

    uint32_t AddRef() override { return refs_.AddRef(); }
    uint32_t Release() override;
    bool Poll(qv::vks::Status& status) override;
    void RegisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status) override;
    void UnregisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status) override;
    void Reserved5(qv::vks::Status& status) override;
    void Reserved6(qv::vks::Status& status) override;
    void GetServices(qv::vks::Vector<qv::veltoXT::compat::ServiceInfo>& services, bool flag1, bool flag2,
                     qv::vks::Status& status) override;
    void Lookup(const qv::vks::StringBase<>& process, const qv::vks::StringBase<>& service, std::uint16_t protocol,
                qv::vks::osdep::IPAddress& address, std::uint16_t& port, qv::vks::Status& status) override;

private:
    class FetchAsk;
    using Clock = std::chrono::steady_clock;

    // Longest wait of a poll for the fetch in flight: a directory on a local network answers in a
    // few milliseconds, and a miss costs the caller its own poll interval (100 ms or more).
    static constexpr std::uint32_t kAnswerWaitMs = 50;

    struct Service {
        std::wstring process;
        std::wstring service;
        wire::XTDirectoryEntry entry;
    };
    struct Registration {
        void* original;           // the registrant's handle, to find it again
        ScopedEventHandle event;  // our duplicate, set on news
    };

    explicit XTServiceQuery(std::wstring machine);
    ~XTServiceQuery() = default;

    // Lock held: starts a fetch unless one runs. False when the fetch could not be handed over.
    bool StartFetch();
    // A fetch ended (the poller's thread): its code, and the listing when it succeeded; drops the
    // fetch's reference.
    void Finish(std::uint32_t code, std::vector<Service> services, std::uint32_t ipv4, std::uint32_t refreshMs,
                std::uint32_t retryMs) noexcept;

    HandedOutCount refs_;
    const std::wstring machine_;

    std::mutex mutex_;
    std::condition_variable fetched_;  // a fetch ended
    bool fetching_ = false;
    bool waited_ = false;  // a poll waited for the fetch in flight
    bool haveListing_ = false;
    std::uint32_t lastCode_ = 0;
    Clock::time_point doneAt_;
    std::uint32_t refreshMs_ = 2000;
    std::uint32_t retryMs_ = 1000;
    std::uint32_t ipv4_ = 0;
    std::vector<Service> services_;
    std::vector<Registration> events_;
};

}  // namespace qvvxtcor
