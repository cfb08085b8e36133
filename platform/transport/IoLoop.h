// The I/O loop of one protocol library (each DLL links its own): a small pool of threads serves
// every registered socket through one completion port. Each registration keeps one overlapped
// receive pending; the pool thread that takes its completion runs the handler at once (no
// hand-off on the reply's road). A registration's calls are ordered and never overlap (a
// strand): what arrives while its handler runs waits for the call under way to end, while other
// registrations go on on the other threads. Write readiness, asked for only while a send's
// leftovers wait for room in TCP, is watched with WSAPoll by the loop's monitor thread, which also
// starts one more pool thread when every one has been busy for kStarvedMs (a handler blocked).
//
// Threads: library threads (LibraryThread.h), holding the module while they run: the monitor and
// up to kBaseWorkers pool threads, more (up to kMaxWorkers) only while handlers block; one beyond
// kBaseWorkers ends once idle for kLingerMs. They start with the first registration and all end
// once nothing is registered and no receive is left pending, so the library can unload as soon as
// its last connection is gone.
//
// Lock: mutex_ is a leaf, never held while a handler runs or a thread waits. A handler's owner may
// hold its own locks when it calls in.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/transport/IoHandler.h"
#include "platform/transport/WakeSocket.h"

namespace transport {

class IoLoop {
public:
    using Id = std::uint64_t;
    static constexpr std::uint32_t kBaseWorkers = 4;
    static constexpr std::uint32_t kMaxWorkers = 32;
    static constexpr std::uint32_t kLingerMs = 1000;
    static constexpr std::uint32_t kStarvedMs = 20;
    // Bytes of a registration's overlapped receive.
    static constexpr std::size_t kReceiveSize = 4096;

    // The loop of the module this code is linked into.
    static IoLoop& Instance();

    // Starts serving socket (non-blocking, overlapped, not yet tied to a completion port, kept open
    // by its owner until Remove) for handler, which the loop holds until Remove; schedules one
    // OnIo at once. Throws std::bad_alloc or std::system_error.
    Id Add(std::uintptr_t socket, std::shared_ptr<IoHandler> handler);
    // Whether OnIo is called when the socket is writable (off after Add).
    void WantWrite(Id id, bool on);
    // One more OnIo soon: at once when none runs, else right after the one under way.
    void Kick(Id id);
    // Stops serving and lets go of the handler (after an OnIo under way on another thread ends;
    // Remove does not wait for it). A pending receive is cancelled.
    void Remove(Id id);

private:
    struct Receive;
    enum class ReceiveState { Idle, Pending, Ready };
    struct Entry {
        std::uintptr_t socket;
        std::shared_ptr<IoHandler> handler;
        Receive* receive;  // owned; handed to the completion (or to Serve) when removed meanwhile
        ReceiveState state = ReceiveState::Idle;
        bool busy = false;   // an OnIo is queued or running
        bool again = false;  // kicked while busy
        bool write = false;
    };

    IoLoop() = default;
    // A lasting worker (one of the first kBaseWorkers) lives while anything is registered; the
    // others end once idle. Under Wine a receive is cancelled when the thread that posted it
    // ends, so only lasting workers and the monitor post receives.
    void RunWorker(bool lasting) noexcept;
    void RunMonitor() noexcept;
    // mutex_ held.
    void Schedule(Id id, Entry& e);
    void PostReceive(Id id, Entry& e);
    void ReceiveDone(std::unique_lock<std::mutex>& lock, Receive* r, bool ok, unsigned long bytes, bool lasting);
    void Serve(std::unique_lock<std::mutex>& lock, Id id, bool lasting);
    void WakeMonitor();
    bool Finished() const { return entries_.empty() && orphans_ == 0; }
    void EndAllLocked();
    void StartLocked();
    void StartWorkerLocked();
    // The last thread out closes the port and the wake socket.
    void LeaveLocked();

    std::mutex mutex_;
    std::unordered_map<Id, Entry> entries_;
    Id nextId_ = 0;
    std::uint32_t orphans_ = 0;                 // receives of removed registrations still pending
    std::unordered_map<Id, Receive*> retired_;  // receives of registrations removed while busy, not pending
    std::vector<Id> toPost_;                    // receives the monitor posts for temporary workers
    void* port_ = nullptr;                      // the completion port (HANDLE) while threads_ > 0
    WakeSocket wake_;  // the monitor's: a datagram ends its wait
    bool monitorWaiting_ = false;
    bool wakePending_ = false;
    std::uint32_t threads_ = 0;  // the monitor and the workers
    std::uint32_t workers_ = 0;
    std::uint32_t idle_ = 0;  // workers waiting for a completion
};

}  // namespace transport
