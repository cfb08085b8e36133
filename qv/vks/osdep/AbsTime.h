#pragma once
// An absolute time: a signed 128-bit fixed-point number of seconds since 1904-01-01 00:00:00 UTC.
#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

class AbsTime {
public:
    // Seconds from the epoch of this type to other epochs.
    static constexpr int64_t kSecondsFrom1601 = 9561628800LL;  // 1904 minus 1601
    static constexpr int64_t kSecondsTo1970 = 2082844800LL;    // 1970 minus 1904
    // FILETIME (100-ns ticks since 1601) of 1904-01-01.
    static constexpr uint64_t kFileTimeOfEpoch = 95616288000000000ULL;

    // The epoch itself.
    AbsTime() noexcept
        : fraction_(0),
          seconds_(0)
    {
    }

    // The sum of two doubles, each taken as seconds. An infinite or not-a-number value gives
    // Max(), or Min() when its sign is negative; a finite value out of range saturates likewise,
    // and so does a sum that overflows.
    AbsTime(double seconds, double fraction) noexcept;

    static AbsTime FromParts(int64_t seconds, uint64_t fraction) noexcept;

    // The current system time.
    static AbsTime Now() noexcept;

    // The no-time value (formats as the empty text). It is also the smallest value.
    static AbsTime NoTime() noexcept { return FromParts(INT64_MIN, 0); }
    static AbsTime Min() noexcept { return NoTime(); }
    static AbsTime Max() noexcept { return FromParts(INT64_MAX, UINT64_MAX); }

    int64_t Seconds() const noexcept { return seconds_; }
    // Fraction of a second in units of 2^-64 s.
    uint64_t Fraction() const noexcept { return fraction_; }
    bool IsNoTime() const noexcept { return seconds_ == INT64_MIN && fraction_ == 0; }

    // Saturating addition (never wraps past Min() or Max()).
    AbsTime& operator+=(const AbsTime& other) noexcept;

    friend bool operator==(const AbsTime& a, const AbsTime& b) noexcept
    {
        return a.seconds_ == b.seconds_ && a.fraction_ == b.fraction_;
    }
    friend bool operator!=(const AbsTime& a, const AbsTime& b) noexcept { return !(a == b); }
    friend bool operator<(const AbsTime& a, const AbsTime& b) noexcept
    {
        return a.seconds_ < b.seconds_ || (a.seconds_ == b.seconds_ && a.fraction_ < b.fraction_);
    }

private:
    // Layout: fraction is the low half and comes first.
    uint64_t fraction_;
    int64_t seconds_;
};

inline AbsTime operator+(AbsTime a, const AbsTime& b) noexcept { return a += b; }

// The fraction of a second as a double in [0, 1). A value within one unit of double precision
// below 1 gives 0.
double FractionAsDouble(const AbsTime& time) noexcept;

}  // namespace osdep
}  // namespace vks
}  // namespace qv
