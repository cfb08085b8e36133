#include "qv/vks/osdep/AbsTime.h"

#include <windows.h>

#include <cfloat>
#include <cmath>

namespace qv {
namespace vks {
namespace osdep {

namespace {

const double kTwoTo63 = 9223372036854775808.0;

// Two's complement of the whole 128-bit value.
AbsTime Negate(const AbsTime& t) noexcept
{
    const uint64_t lo = ~t.Fraction() + 1;
    const uint64_t hi = ~static_cast<uint64_t>(t.Seconds()) + (t.Fraction() == 0 ? 1 : 0);
    return AbsTime::FromParts(static_cast<int64_t>(hi), lo);
}

// A non-negative finite double below 2^63 as fixed point; exact for the whole part, the
// fraction truncated to 64 bits (a double has fewer, so nothing is lost).
AbsTime FromNonNegative(double v) noexcept
{
    const double whole = std::floor(v);
    const double frac = v - whole;  // exact for v >= 0
    return AbsTime::FromParts(static_cast<int64_t>(whole), static_cast<uint64_t>(std::ldexp(frac, 64)));
}

AbsTime FromDouble(double v) noexcept
{
    if (std::isnan(v) || std::isinf(v))
        return std::signbit(v) ? AbsTime::Min() : AbsTime::Max();
    if (v >= 0)
        return v >= kTwoTo63 ? AbsTime::Max() : FromNonNegative(v);
    // Build the magnitude and negate it, so that the fraction is exact too.
    const double m = -v;
    if (m >= kTwoTo63)
        return AbsTime::Min();
    return Negate(FromNonNegative(m));
}

}  // namespace

AbsTime AbsTime::FromParts(int64_t seconds, uint64_t fraction) noexcept
{
    AbsTime t;
    t.seconds_ = seconds;
    t.fraction_ = fraction;
    return t;
}

AbsTime::AbsTime(double seconds, double fraction) noexcept
    : AbsTime(FromDouble(seconds))
{
    *this += FromDouble(fraction);
}

AbsTime& AbsTime::operator+=(const AbsTime& other) noexcept
{
    const uint64_t lo = fraction_ + other.fraction_;
    const uint64_t carry = lo < fraction_ ? 1 : 0;
    const uint64_t hi = static_cast<uint64_t>(seconds_) + static_cast<uint64_t>(other.seconds_) + carry;
    const int64_t shi = static_cast<int64_t>(hi);
    if (seconds_ >= 0 && other.seconds_ >= 0 && shi < 0)
        return *this = Max();
    if (seconds_ < 0 && other.seconds_ < 0 && shi >= 0)
        return *this = Min();
    seconds_ = shi;
    fraction_ = lo;
    return *this;
}

AbsTime AbsTime::Now() noexcept
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const int64_t t = static_cast<int64_t>(ticks - kFileTimeOfEpoch);
    const int64_t perSecond = 10000000;
    int64_t seconds = t / perSecond;
    int64_t rest = t % perSecond;
    if (rest < 0) {  // before 1904: keep the fraction non-negative
        rest += perSecond;
        --seconds;
    }
    // rest * 2^64 / 10^7 in two 32-bit steps (rest < 2^24, so nothing overflows).
    const uint64_t r = static_cast<uint64_t>(rest);
    const uint64_t high = (r << 32) / perSecond;
    const uint64_t low = (((r << 32) % perSecond) << 32) / perSecond;
    return FromParts(seconds, (high << 32) | low);
}

double FractionAsDouble(const AbsTime& time) noexcept
{
    const double f = std::ldexp(static_cast<double>(time.Fraction()), -64);
    return 1.0 - f < DBL_EPSILON ? 0.0 : f;
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
