// The restart policy of one ClientSocket: how many lookup attempts a connect cycle has (1, then
// doubling after each cycle that found nothing, up to kMaxCycleLength), how long a restart after a
// failed or lost connection waits before it looks the service up again, and how deeply restarts
// may answer their lookup on the spot.
//
// Back-off: the first restart after a connection looks up at once, each further quick one waits
// twice as long as the one before (from kFirstBackOffMs up to kMaxBackOffMs), so that a peer that
// refuses or drops every connection costs neither a core nor a flood of attempts. A connection that
// lasted kSteadyConnectionMs starts the count afresh.
//
// Not thread-safe: the socket guards it with its lock. The clock is injected (steady_clock by
// default) so that the policy can be driven without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace qv {
namespace veltoXT {
namespace compat {

class ReconnectSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr std::uint32_t kMaxCycleLength = 32;
    static constexpr std::uint32_t kFirstBackOffMs = 50;
    static constexpr std::uint32_t kMaxBackOffMs = 500;  // the lookup thread's tick
    static constexpr std::uint32_t kSteadyConnectionMs = 500;

    explicit ReconnectSchedule(Clock clock = &std::chrono::steady_clock::now);

    // The lookup attempts of the current cycle, and those left of it.
    std::uint32_t CycleLength() const noexcept { return cycleLength_; }
    std::uint32_t AttemptsLeft() const noexcept { return attemptsLeft_; }
    // Counts one failed lookup attempt down; true when the cycle has no attempt left.
    bool CountDownAttempt() noexcept;
    // A cycle found nothing: the next one has twice as many attempts.
    void LookupCycleFailed() noexcept;
    // A connection failed or was lost: the next cycle has one attempt, and its lookup waits for
    // the back-off.
    void ConnectionFailed();
    // The connection is up; one that lasts kSteadyConnectionMs resets the back-off.
    void Connected();
    // Milliseconds until the restart may look the service up (rounded up); 0 when it may now.
    std::uint32_t RetryWaitMs() const;

    // Brackets a connect sequence: true when its lookup may answer on the spot (no other sequence
    // of this socket is under way further out on the stack), so that a service that keeps failing
    // to start cannot recurse without bound. Every BeginConnect is paired with EndConnect.
    bool BeginConnect() noexcept { return immediateLookups_++ == 0; }
    void EndConnect() noexcept { --immediateLookups_; }

private:
    Clock clock_;
    std::uint32_t attemptsLeft_;
    std::uint32_t cycleLength_;
    std::uint32_t quickRestarts_;
    TimePoint retryAt_;
    TimePoint connectedAt_;
    bool connectedSinceRestart_;
    std::uint32_t immediateLookups_;  // nesting of connect sequences
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
