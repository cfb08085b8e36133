// Checked narrowing between integer types: a value outside the target's range raises OutOfRange.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace qv {
namespace vks {

namespace detail {
[[noreturn]] void RaiseNumericCastOutOfRange();
}  // namespace detail

// True when value lies in To's range (integers of any signedness and width).
template <class To, class From>
bool NumericFits(From value) noexcept
{
    static_assert(std::is_integral<To>::value && std::is_integral<From>::value, "integers only");
    if constexpr (std::is_signed<From>::value && !std::is_signed<To>::value) {
        return value >= From(0) &&
               static_cast<uintmax_t>(value) <= static_cast<uintmax_t>(std::numeric_limits<To>::max());
    } else if constexpr (!std::is_signed<From>::value) {
        return static_cast<uintmax_t>(value) <= static_cast<uintmax_t>(std::numeric_limits<To>::max());
    } else {
        return static_cast<intmax_t>(value) >= static_cast<intmax_t>(std::numeric_limits<To>::min()) &&
               static_cast<intmax_t>(value) <= static_cast<intmax_t>(std::numeric_limits<To>::max());
    }
}

template <class To, class From>
To NumericCast(From value)
{
    if (!NumericFits<To>(value))
        detail::RaiseNumericCastOutOfRange();
    return static_cast<To>(value);
}

}  // namespace vks
}  // namespace qv
