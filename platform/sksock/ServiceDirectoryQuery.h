// What one machine's service directory answered, fetched by the library's directory poller
// (platform/transport/DirectoryPoller.h: no thread of the query's own) and renewed while the query
// is in use:
// - the first fetch starts at construction; until it ends, Poll answers false with success,
//   except that the first Poll of a fetch made while no list is in waits up to
//   kAnswerWaitMs for that fetch to end, and then answers as below;
// - after a successful fetch, Poll answers true; a Poll after the list is older than the map's
//   refresh time starts a new fetch in the background and keeps answering with the old list
//   until the new one is in;
// - after a failed fetch (machine not in the map, directory not answering within the map's
//   time-out, malformed answer), Poll answers false with the failure code; a Poll after the
//   map's retry time starts a new fetch, and the failure stands until that one answers.
// Every registered event is set when a fetch ends, on the poller's thread under mutex_.
//
// Lock: mutex_ guards every field below it; fetches run without it. The product polls under its
// own process-wide lock: the one bounded wait per fetch holds that lock at most kAnswerWaitMs,
// and cannot deadlock, because the poller's thread takes no lock but mutex_ (released while
// waiting) and leaf locks (the poller's, the map cache's, the kept connections', DirectoryAnswers'),
// and calls nobody. StartFetch hands a fetch to the poller under mutex_.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qv/vks/osdep/ScopedHandle.h"

namespace sksock {

struct ServiceRecord {
    std::wstring process;
    std::wstring service;
    std::uint8_t protocols = 0;
    std::uint16_t port = 0;
    std::vector<std::uint16_t> list1;
    std::vector<std::uint16_t> list2;
    std::wstring text1;
    std::wstring text2;
    std::vector<std::uint8_t> data;
};

class ServiceDirectoryQuery : public std::enable_shared_from_this<ServiceDirectoryQuery> {
public:
    // Starts the first fetch; throws std::bad_alloc or std::system_error when the poller's thread
    // cannot start.
    static std::shared_ptr<ServiceDirectoryQuery> Start(std::wstring machine);

    ServiceDirectoryQuery(const ServiceDirectoryQuery&) = delete;
    ServiceDirectoryQuery& operator=(const ServiceDirectoryQuery&) = delete;

    // Longest wait of a Poll for a fetch in flight: a directory on a local network answers in a
    // few milliseconds, and a miss costs the caller its own poll interval (100 ms or more).
    static constexpr std::uint32_t kAnswerWaitMs = 50;

    // True when the query can answer; code 0 or the last failure. Blocks only as said above.
    bool Poll(std::int32_t& code);
    // The services of the last successful fetch.
    std::vector<ServiceRecord> Services() const;
    // The address (network order) and port of a service offered over protocol 1 or 2.
    bool Lookup(const std::wstring& process, const std::wstring& service, std::uint32_t protocol, std::uint32_t& ipv4,
                std::uint16_t& port) const;

    // An event to set whenever a fetch ends, set at once when a fetch has ended already (an
    // answer or a failure is in). original is the registrant's handle, to find it again; the
    // query keeps and closes the duplicate.
    void AddEvent(void* original, qv::vks::osdep::ScopedHandle duplicate);
    // False when original was not registered.
    bool RemoveEvent(void* original);

private:
    struct Registration {
        void* original;
        qv::vks::osdep::ScopedHandle event;
    };

    class FetchAsk;
    using Clock = std::chrono::steady_clock;
    explicit ServiceDirectoryQuery(std::wstring machine)
        : machine_(std::move(machine))
    {
    }
    void StartFetch();  // under mutex_
    // A fetch ended (the poller's thread): its code, and the listing when it succeeded.
    void Finish(std::int32_t code, std::vector<ServiceRecord> records, std::uint32_t ipv4, std::uint32_t refreshMs,
                std::uint32_t retryMs) noexcept;

    const std::wstring machine_;

    mutable std::mutex mutex_;
    std::condition_variable fetched_;  // a fetch ended
    bool fetching_ = false;
    bool waited_ = false;  // a Poll waited for the fetch in flight
    bool answered_ = false;
    std::int32_t lastCode_ = 0;
    Clock::time_point doneAt_;
    std::uint32_t refreshMs_ = 0;
    std::uint32_t retryMs_ = 0;
    std::uint32_t ipv4_ = 0;
    std::vector<ServiceRecord> records_;
    std::vector<Registration> events_;
};

}  // namespace sksock
