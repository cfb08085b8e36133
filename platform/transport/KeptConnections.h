// Idle directory connections a protocol library keeps open for further queries: at most one per
// directory endpoint, each for at most its idle time. A connection in use is the user's alone
// (Take hands it over, Keep hands it back), so two fetches to one machine at once each use a
// connection of their own, and the one handed back last is the one kept.
//
// A reaper thread (a library thread: it holds the module while it runs) closes connections that
// stayed idle for idleMs and ends once none is kept; CloseAll ends it at once.
//
// Lock: mutex_ guards every field below it; no socket call runs under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/transport/TcpSocket.h"

namespace transport {

class KeptConnections {
public:
    // A few seconds, well inside the directory's own idle time-out, so that a query on a kept
    // connection rarely meets the directory closing it.
    static constexpr std::uint32_t kDefaultIdleMs = 4000;

    explicit KeptConnections(std::uint32_t idleMs = kDefaultIdleMs)
        : idle_(std::chrono::milliseconds(idleMs))
    {
    }
    // Must outlive its reaper: the libraries make one each that is never destroyed.
    ~KeptConnections() = default;
    KeptConnections(const KeptConnections&) = delete;
    KeptConnections& operator=(const KeptConnections&) = delete;

    // The idle connection to at, when one is kept, younger than the idle time and not closed by
    // the peer (nothing to read); otherwise an invalid socket.
    TcpSocket Take(const Endpoint& at);
    // Keeps sock as the idle connection to at; one kept there before is closed.
    void Keep(const Endpoint& at, TcpSocket sock);
    // Closes every kept connection.
    void CloseAll();
    std::size_t Count() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Idle {
        Endpoint at;
        TcpSocket socket;
        Clock::time_point since;
    };
    void Reap() noexcept;

    const Clock::duration idle_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Idle> kept_;
    bool reaping_ = false;  // the reaper thread runs
};

}  // namespace transport
