// The I/O loop of one protocol library (each DLL links its own): one thread waits with WSAPoll on
// every registered non-blocking socket, and a small pool of delivery threads runs the handlers.
// A registration whose socket is ready is taken out of the wait and handed to the pool; it comes
// back into the wait once its OnIo returns, so one registration's calls are ordered and never
// overlap (a strand), while other registrations go on on the other delivery threads.
//
// Threads: the loop thread and the delivery threads are library threads (LibraryThread.h): they
// hold the module while they run. They start with the first registration and end once nothing is
// registered, so the library can unload as soon as its last connection is gone. Beyond
// kBaseWorkers, a delivery thread ends once idle for kLingerMs. When every delivery thread is busy (a handler blocked) and a
// registration has waited kStarvedMs, the loop starts one more, up to kMaxWorkers.
//
// Lock: mutex_ is a leaf, never held while a handler runs. A handler's owner may hold its own
// locks when it calls in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/transport/IoHandler.h"

namespace transport {

class IoLoop {
public:
    using Id = std::uint64_t;
    static constexpr std::uint32_t kBaseWorkers = 4;
    static constexpr std::uint32_t kMaxWorkers = 32;
    static constexpr std::uint32_t kLingerMs = 1000;
    static constexpr std::uint32_t kStarvedMs = 20;

    // The loop of the module this code is linked into.
    static IoLoop& Instance();

    // Starts watching socket (non-blocking, kept open by its owner until Remove) for handler, which
    // the loop holds until Remove; schedules one OnIo at once. Throws std::bad_alloc or
    // std::system_error when the threads cannot start.
    Id Add(std::uintptr_t socket, std::shared_ptr<IoHandler> handler);
    // Whether the wait includes the socket's write readiness (off after Add).
    void WantWrite(Id id, bool on);
    // One more OnIo soon: at once when none runs, else right after the one under way.
    void Kick(Id id);
    // Stops watching and lets go of the handler (after an OnIo under way on another thread ends;
    // Remove does not wait for it).
    void Remove(Id id);

    // Threads the loop runs now (loop thread and delivery threads), for tests and benchmarks.
    std::uint32_t Threads() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::uintptr_t socket;
        std::shared_ptr<IoHandler> handler;
        bool busy = false;   // queued or running in the pool, out of the wait
        bool again = false;  // kicked while busy
        bool write = false;
    };
    struct Task {
        Id id;
        Clock::time_point queued;
    };

    IoLoop() = default;
    void RunLoop() noexcept;
    void RunWorker() noexcept;
    // mutex_ held.
    void Schedule(Id id, Entry& e);
    void WakeLocked();
    void StartLoopLocked();
    void StartWorkerLocked();

    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::unordered_map<Id, Entry> entries_;
    std::deque<Task> tasks_;
    Id nextId_ = 0;
    bool loopRunning_ = false;
    bool wakePending_ = false;
    std::uintptr_t wakeSocket_ = ~static_cast<std::uintptr_t>(0);  // UDP, bound to loopback, sends to itself
    std::uint32_t workers_ = 0;
    std::uint32_t idleWorkers_ = 0;
};

}  // namespace transport
