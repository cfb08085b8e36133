#pragma once
// Absolute times as text, with wcsftime patterns or the user locale's date and time pictures.
#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/AbsTime.h"

#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

// Zone rules of AbsTimeToString.
enum AbsTimeZone : uint32_t {
    AbsTimeZoneUTC = 0,
    AbsTimeZoneLocal = 1,         // C runtime rules, Windows rules where the runtime cannot
    AbsTimeZoneWindowsLocal = 2,  // FileTimeToLocalFileTime
};

// Character before the fractional digits.
enum AbsTimeSeparator : uint32_t {
    AbsTimeSeparatorLocale = 0,  // the user locale's decimal separator (any unlisted value too)
    AbsTimeSeparatorPoint = 1,
    AbsTimeSeparatorComma = 2,
};

// Formats time with wcsftime patterns. A null pattern is the system one (GetSystemDateFormat,
// GetSystemTimeFormat); an empty one leaves that part out. fractionDigits (0..6, more raises
// InvalidArgument) digits follow every seconds field of the time pattern; a fraction that rounds
// up to a whole second carries into the seconds. A non-empty suffix is appended to a non-empty
// time pattern after a space. The no-time value gives the empty text. Raises OutOfRange for a
// time that cannot be broken down (year above 9999, before 1601) and InvalidArgument for a
// pattern with a conversion the C runtime does not know.
StringBase<> AbsTimeToString(const AbsTime& time, const wchar_t* dateFormat, const wchar_t* timeFormat,
                             uint32_t fractionDigits, uint32_t zone, bool timeFirst, const wchar_t* suffix,
                             uint32_t separator);

// The user-default locale's short date and time pictures as wcsftime patterns; a failed locale
// read raises WinError.
StringBase<> GetSystemDateFormat();
StringBase<> GetSystemTimeFormat();

// A locale date or time picture (d, M, y, h, H, m, s, t runs, 'quoted text') as a wcsftime
// pattern. A "%" of the picture is literal and becomes "%%".
StringBase<> LocalePictureToPattern(const wchar_t* picture);

}  // namespace osdep
}  // namespace vks
}  // namespace qv
