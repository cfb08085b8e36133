// Runs a library's directory queries (DirectoryAsk.h) on one thread of the library's own instead
// of a thread per query: every ask under way waits in one WSAPoll (its connect, its send, its
// answer, each step bounded by the ask's time-out), so concurrent first queries of many machines
// start no thread each, and one directory that does not answer holds up no other ask.
//
// Threads: one library thread (LibraryThread.h, holding the module while it runs), started by a
// Submit when none runs and ending as soon as no ask is under way or waiting, so that the library
// can unload once its last query is gone; Prepare and Done of every ask run on it. Never destroyed (one per library, made on first use), so nothing of
// it can outlive the code.
//
// Lock: mutex_ is a leaf, never held while an ask's Prepare or Done runs or the thread waits in
// WSAPoll.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/transport/DirectoryAsk.h"
#include "platform/transport/WakeSocket.h"

namespace transport {

class DirectoryPoller {
public:
    // The poller of the module this code is linked into.
    static DirectoryPoller& Instance();

    // Runs ask; the poller holds it until its Done has returned. Throws std::bad_alloc, or
    // std::system_error when the thread cannot start.
    void Submit(std::shared_ptr<DirectoryAsk> ask);

private:
    using Clock = std::chrono::steady_clock;
    enum class Step { Connecting, Sending, Receiving };
    struct Running {
        std::shared_ptr<DirectoryAsk> ask;
        Endpoint at;
        std::uint32_t timeoutMs = 0;
        TcpSocket sock;
        bool reused = false;
        Step step = Step::Sending;
        wire::Bytes out;
        std::size_t sent = 0;
        Clock::time_point deadline;
    };

    DirectoryPoller() = default;
    void Run() noexcept;
    // The poller's thread. Each returns false once the ask has ended (its code in code).
    bool Begin(Running& r, std::int32_t& code);
    bool Attempt(Running& r, std::int32_t& code);
    bool Advance(Running& r, short revents, std::int32_t& code);
    bool Failed(Running& r, std::int32_t failure, std::int32_t& code);
    bool Send(Running& r, std::int32_t& code);
    bool Receive(Running& r, std::int32_t& code);

    std::mutex mutex_;
    std::vector<std::shared_ptr<DirectoryAsk>> queue_;  // submitted, not yet begun
    bool running_ = false;                              // the thread runs
    bool polling_ = false;                              // the thread waits in WSAPoll
    bool wakePending_ = false;
    WakeSocket wake_;  // open while the thread runs
};

}  // namespace transport
