// The I/O loop of one protocol library (each DLL links its own): a small pool of threads serves
// every registered non-blocking socket. One thread at a time holds the poller's role and waits
// with WSAPoll on every registration not being served; a registration whose socket is ready is
// taken out of the wait and its handler run, by the poller itself when another thread is idle to
// take the role over (no hand-off to another thread on the reply's road), else by the next free
// thread. It comes back into the wait once its OnIo returns, so one registration's calls are
// ordered and never overlap (a strand), while other registrations go on on the other threads.
//
// Threads: library threads (LibraryThread.h), holding the module while they run. They start
// with the first registration, kBaseWorkers at most while none is stuck, and end once nothing is
// registered, so the library can unload as soon as its last connection is gone. When every thread
// but the poller is busy (a handler blocked) and a registration has waited kStarvedMs, the poller
// starts one more, up to kMaxWorkers; one beyond kBaseWorkers ends once idle for kLingerMs.
//
// Lock: mutex_ is a leaf, never held while a handler runs or while the poller waits. A handler's
// owner may hold its own locks when it calls in.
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
    void RunThread() noexcept;
    // The poller's turn (lock held, released while waiting): a ready registration for this thread
    // to serve at once, or 0.
    Id Poll(std::unique_lock<std::mutex>& lock);
    // Runs one OnIo of a busy registration (lock held, released meanwhile).
    void Serve(std::unique_lock<std::mutex>& lock, Id id);
    // mutex_ held.
    void Schedule(Id id, Entry& e);
    void WakeLocked();
    void StartThreadLocked();

    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::unordered_map<Id, Entry> entries_;
    std::deque<Task> tasks_;
    Id nextId_ = 0;
    bool polling_ = false;                                         // a thread holds the poller's role
    bool wakePending_ = false;                                     // a datagram is on its way to the poller
    std::uintptr_t wakeSocket_ = ~static_cast<std::uintptr_t>(0);  // while threads_ > 0; UDP on loopback, to itself
    std::uint32_t threads_ = 0;
    std::uint32_t idle_ = 0;
};

}  // namespace transport
