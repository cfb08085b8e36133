// AbsTime: the 128-bit fixed point, its construction from doubles and the clock.
#include "qv/vks/osdep/AbsTime.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <ctime>
#include <limits>

using qv::vks::osdep::AbsTime;
using qv::vks::osdep::FractionAsDouble;

namespace {

// The fraction counts units of 2^-64 s, so the top bit alone is half a second.
const uint64_t kHalf = 0x8000000000000000ULL;
const uint64_t kQuarter = 0x4000000000000000ULL;

// A time is its signed seconds plus a fraction that is never negative, so negative values round
// down to the second below.
TEST(AbsTime, FromDoublesIsTwosComplementFixedPoint)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row gives the two constructor arguments, which are added, and the parts expected of the
    // sum: 5.0 and -0.75 make 4.25, stored as 4 and a quarter. A NaN goes to the end of the range
    // that its sign bit selects.
    struct Case {
        double seconds;
        double fraction;
        int64_t wantSeconds;
        uint64_t wantFraction;
    } cases[] = {
        {0.0, 0.0, 0, 0},
        {1.5, 0.0, 1, kHalf},
        {10.0, 0.25, 10, kQuarter},
        {-1.5, 0.0, -2, kHalf},          // -1.5 = -2 + 0.5
        {-0.25, 0.0, -1, 3 * kQuarter},  // exact, not rounded through 1 - 0.25
        {5.0, -0.75, 4, kQuarter},
        {0.75, 0.5, 1, kQuarter},  // the fractions carry into the seconds
        {3660811200.0, 0.0, 3660811200LL, 0},
        {inf, 0.0, INT64_MAX, UINT64_MAX},
        {-inf, 0.0, INT64_MIN, 0},
        {nan, 0.0, INT64_MAX, UINT64_MAX},
        {-nan, 0.0, INT64_MIN, 0},
        {1e300, 0.0, INT64_MAX, UINT64_MAX},  // out of range saturates
        {-1e300, 0.0, INT64_MIN, 0},
        {9.0e18, 9.0e18, INT64_MAX, UINT64_MAX},  // so does a sum that overflows
        {-9.0e18, -9.0e18, INT64_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " + " << c.fraction);
        const AbsTime t(c.seconds, c.fraction);
        EXPECT_EQ(t.Seconds(), c.wantSeconds);
        EXPECT_EQ(t.Fraction(), c.wantFraction);
    }
}

// NoTime has the same parts that negative overflow saturates to in the test above, so IsNoTime()
// is also true of such a result. One fraction unit more is an ordinary time.
TEST(AbsTime, SpecialValues)
{
    EXPECT_TRUE(AbsTime::NoTime().IsNoTime());
    EXPECT_EQ(AbsTime::NoTime().Seconds(), INT64_MIN);
    EXPECT_EQ(AbsTime::NoTime().Fraction(), 0u);
    EXPECT_FALSE(AbsTime::FromParts(INT64_MIN, 1).IsNoTime());
    EXPECT_FALSE(AbsTime().IsNoTime());
    // Sums saturate as construction does: neither the smallest step up from Max nor a whole second
    // down from Min wraps round.
    EXPECT_EQ(AbsTime::Max() + AbsTime::FromParts(0, 1), AbsTime::Max());
    EXPECT_EQ(AbsTime::Min() + AbsTime::FromParts(-1, 0), AbsTime::Min());
    EXPECT_TRUE(AbsTime(-1.0, 0.0) < AbsTime(0.0, 0.0));
    EXPECT_EQ(sizeof(AbsTime), 16u);
}

TEST(AbsTime, FractionAsDoubleStaysBelowOne)
{
    EXPECT_EQ(FractionAsDouble(AbsTime::FromParts(7, 0)), 0.0);
    EXPECT_EQ(FractionAsDouble(AbsTime::FromParts(7, kHalf)), 0.5);
    EXPECT_EQ(FractionAsDouble(AbsTime::FromParts(-3, kQuarter)), 0.25);
    EXPECT_EQ(FractionAsDouble(AbsTime::FromParts(0, UINT64_MAX)), 0.0);  // rounds to 1.0
    // Doubles just under 2^64 lie 2048 apart, so this fraction, 4097 below 2^64, rounds to 2^64 -
    // 4096 and gives 1 - 2^-52. The largest fraction rounds up to 2^64 itself, which would be a
    // full second.
    const double below = FractionAsDouble(AbsTime::FromParts(0, UINT64_MAX - (1ULL << 12)));
    EXPECT_LT(below, 1.0);
}

// Joins the two halves of the system time into one count of 100 ns ticks since 1601.
uint64_t SystemTicks()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

TEST(AbsTime, NowCountsFrom1904)
{
    // The C runtime's clock counts from 1970: 2082844800 s after 1904.
    const int64_t unixBefore = static_cast<int64_t>(std::time(nullptr));
    // The tick reads sit inside the two time() reads and Now() sits inside both pairs, so each
    // clock gives a lower and an upper bound.
    const uint64_t before = SystemTicks();
    const AbsTime now = AbsTime::Now();
    const uint64_t after = SystemTicks();
    const int64_t unixAfter = static_cast<int64_t>(std::time(nullptr));

    EXPECT_GE(now.Seconds(), unixBefore + 2082844800LL);
    EXPECT_LE(now.Seconds(), unixAfter + 2082844800LL);

    // Seconds and fraction give back the tick of the system clock, between the two reads.
    const int64_t ticks = now.Seconds() * 10000000LL + static_cast<int64_t>(FractionAsDouble(now) * 1e7 + 0.5);
    // The constant is the 9561628800 s from 1601 to 1904 in ticks. Adding 0.5 above rounds to the
    // nearest tick, as plain truncation could land one tick short and fall below this bound.
    EXPECT_GE(ticks, static_cast<int64_t>(before - 95616288000000000ULL));
    EXPECT_LE(ticks, static_cast<int64_t>(after - 95616288000000000ULL));
}

}  // namespace
