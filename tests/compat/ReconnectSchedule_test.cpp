// The restart policy of a client socket, driven by a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "qv/veltoXT/compat/ReconnectSchedule.h"

namespace compat_test {
namespace {

using qv::veltoXT::compat::ReconnectSchedule;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A schedule whose clock stands still until the test advances it.
struct Scheduled {
    std::shared_ptr<ReconnectSchedule::TimePoint> now =
        std::make_shared<ReconnectSchedule::TimePoint>(std::chrono::steady_clock::now());
    ReconnectSchedule schedule{[now = now] { return *now; }};
    void Advance(std::chrono::steady_clock::duration d) { *now += d; }
};

TEST(ReconnectScheduleTest, LookupCyclesDoubleUpToTheLimitAndALossStartsAtOne)
{
    Scheduled s;
    EXPECT_EQ(s.schedule.CycleLength(), 1u);
    EXPECT_EQ(s.schedule.AttemptsLeft(), 1u);
    const std::uint32_t expected[] = {2, 4, 8, 16, 32, 32};
    for (std::uint32_t length : expected) {
        SCOPED_TRACE(length);
        s.schedule.LookupCycleFailed();
        EXPECT_EQ(s.schedule.CycleLength(), length);
        // Every attempt but the last leaves the cycle running.
        for (std::uint32_t i = 1; i < length; ++i)
            ASSERT_FALSE(s.schedule.CountDownAttempt()) << i;
        EXPECT_EQ(s.schedule.AttemptsLeft(), 1u);
        EXPECT_TRUE(s.schedule.CountDownAttempt());
        EXPECT_TRUE(s.schedule.CountDownAttempt());  // stays spent, never wraps
        EXPECT_EQ(s.schedule.AttemptsLeft(), 0u);
    }
    s.schedule.ConnectionFailed();
    EXPECT_EQ(s.schedule.CycleLength(), 1u);
    EXPECT_EQ(s.schedule.AttemptsLeft(), 1u);
}

// Quick restarts: the first looks up at once, then 50, 100, 200, 400 ms and the 500 ms ceiling.
// The wait counts down with the clock and is rounded up, so a wait of that long finds it due.
TEST(ReconnectScheduleTest, QuickRestartsBackOffAndTheWaitCountsDown)
{
    Scheduled s;
    EXPECT_EQ(s.schedule.RetryWaitMs(), 0u);  // never failed
    const std::uint32_t waits[] = {0, 50, 100, 200, 400, 500, 500, 500};
    for (std::uint32_t wait : waits) {
        SCOPED_TRACE(wait);
        s.schedule.ConnectionFailed();
        EXPECT_EQ(s.schedule.RetryWaitMs(), wait);
        if (wait == 0)
            continue;
        s.Advance(milliseconds(wait - 1) + microseconds(500));
        EXPECT_EQ(s.schedule.RetryWaitMs(), 1u);
        s.Advance(microseconds(500));
        EXPECT_EQ(s.schedule.RetryWaitMs(), 0u);
    }
    // Many more stay at the ceiling (no overflow of the doubling).
    for (int i = 0; i < 64; ++i)
        s.schedule.ConnectionFailed();
    EXPECT_EQ(s.schedule.RetryWaitMs(), 500u);
}

// Only a connection that lasted 500 ms starts the back-off afresh.
TEST(ReconnectScheduleTest, ASteadyConnectionResetsTheBackOff)
{
    struct Case {
        const char* name;
        bool connected;
        milliseconds lasted;
        std::uint32_t nextWait;  // after restarts waiting 0 and 50 ms
    };
    const Case cases[] = {
        {"no connection", false, milliseconds(600), 100},
        {"short connection", true, milliseconds(499), 100},
        {"steady connection", true, milliseconds(500), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduled s;
        s.schedule.ConnectionFailed();
        s.schedule.ConnectionFailed();
        ASSERT_EQ(s.schedule.RetryWaitMs(), 50u);
        s.Advance(milliseconds(50));
        if (c.connected)
            s.schedule.Connected();
        s.Advance(c.lasted);
        s.schedule.ConnectionFailed();
        EXPECT_EQ(s.schedule.RetryWaitMs(), c.nextWait);
    }
    // A steady connection counts once: the restart after the next quick failure waits again.
    Scheduled s;
    s.schedule.Connected();
    s.Advance(milliseconds(500));
    s.schedule.ConnectionFailed();
    EXPECT_EQ(s.schedule.RetryWaitMs(), 0u);
    s.schedule.ConnectionFailed();
    EXPECT_EQ(s.schedule.RetryWaitMs(), 50u);
}

TEST(ReconnectScheduleTest, OnlyTheOutermostConnectMayLookUpAtOnce)
{
    Scheduled s;
    EXPECT_TRUE(s.schedule.BeginConnect());
    EXPECT_FALSE(s.schedule.BeginConnect());
    EXPECT_FALSE(s.schedule.BeginConnect());
    s.schedule.EndConnect();
    s.schedule.EndConnect();
    EXPECT_FALSE(s.schedule.BeginConnect());
    s.schedule.EndConnect();
    s.schedule.EndConnect();
    EXPECT_TRUE(s.schedule.BeginConnect());
    s.schedule.EndConnect();
}

}  // namespace
}  // namespace compat_test
