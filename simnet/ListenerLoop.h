// The accept side of every listener of the process: one thread waits on all listening sockets at
// once (WSAPoll) and calls the owner's OnReadable when a connection waits, so the threads that
// accept stay the same however many services listen.
//
// Threads: one loop thread, started by the first Shared() and ended when the last holder lets go.
// OnReadable runs on it, one call at a time for the whole process: it is to accept what waits and
// hand each connection on without blocking.
//
// Lock: mutex_ is a leaf, never held while OnReadable runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace simnet {

class ListenerLoop {
public:
    using Id = std::uint64_t;
    using OnReadable = std::function<void()>;

    // The process's loop; a holder keeps it (and its thread) alive. Throws std::runtime_error when
    // the loop's wake socket cannot be made.
    static std::shared_ptr<ListenerLoop> Shared();

    ~ListenerLoop();
    ListenerLoop(const ListenerLoop&) = delete;
    ListenerLoop& operator=(const ListenerLoop&) = delete;

    // Watches a listening, non-blocking socket, which its owner keeps open until Remove returns.
    Id Add(std::uintptr_t socket, OnReadable onReadable);
    // Stops watching. On return no call for id runs or follows (but one under way on the calling
    // thread itself), and the loop no longer waits on the socket, so it may be closed.
    void Remove(Id id);

private:
    // A UDP socket on loopback that the loop waits on beside the listeners; a datagram to itself
    // wakes the loop. Closed by its destructor.
    struct WakeSocket {
        WakeSocket();
        ~WakeSocket();
        WakeSocket(const WakeSocket&) = delete;
        WakeSocket& operator=(const WakeSocket&) = delete;
        std::uintptr_t handle;
    };
    struct Entry {
        std::uintptr_t socket;
        std::shared_ptr<const OnReadable> onReadable;
    };

    ListenerLoop();
    void Run() noexcept;
    void Wake();
    void DrainWake();

    WakeSocket wake_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Id, Entry> entries_;
    Id nextId_ = 1;
    std::uint64_t generation_ = 0;  // counts changes of entries_
    std::uint64_t polled_ = 0;      // the generation the loop waits with
    Id current_ = 0;                // whose OnReadable runs
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace simnet
