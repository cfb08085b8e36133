#include "qv/veltoXT/compat/ReconnectSchedule.h"

#include <algorithm>
#include <utility>

namespace qv {
namespace veltoXT {
namespace compat {

namespace {

// A restart count past this changes nothing: the wait is at its ceiling long before.
constexpr std::uint32_t kMaxQuickRestarts = 32;
constexpr std::uint32_t kMaxDoublings = 16;

}  // namespace

ReconnectSchedule::ReconnectSchedule(Clock clock)
    : clock_(std::move(clock)),
      attemptsLeft_(1),
      cycleLength_(1),
      quickRestarts_(0),
      connectedSinceRestart_(false),
      immediateLookups_(0)
{
}

bool ReconnectSchedule::CountDownAttempt() noexcept
{
    if (attemptsLeft_ > 0)
        --attemptsLeft_;
    return attemptsLeft_ == 0;
}

void ReconnectSchedule::LookupCycleFailed() noexcept
{
    if (cycleLength_ < kMaxCycleLength)
        cycleLength_ *= 2;
    attemptsLeft_ = cycleLength_;
}

void ReconnectSchedule::ConnectionFailed()
{
    attemptsLeft_ = 1;
    cycleLength_ = 1;
    const TimePoint now = clock_();
    if (connectedSinceRestart_ && now - connectedAt_ >= std::chrono::milliseconds(kSteadyConnectionMs))
        quickRestarts_ = 0;
    connectedSinceRestart_ = false;
    if (quickRestarts_ < kMaxQuickRestarts)
        ++quickRestarts_;
    std::uint32_t delayMs = 0;
    if (quickRestarts_ > 1) {
        const std::uint32_t doublings = std::min<std::uint32_t>(quickRestarts_ - 2, kMaxDoublings);
        delayMs = std::min<std::uint32_t>(kFirstBackOffMs << doublings, kMaxBackOffMs);
    }
    retryAt_ = now + std::chrono::milliseconds(delayMs);
}

void ReconnectSchedule::Connected()
{
    connectedAt_ = clock_();
    connectedSinceRestart_ = true;
}

std::uint32_t ReconnectSchedule::RetryWaitMs() const
{
    const TimePoint now = clock_();
    if (retryAt_ <= now)
        return 0;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(retryAt_ - now).count();
    return static_cast<std::uint32_t>((left + 999) / 1000);
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
