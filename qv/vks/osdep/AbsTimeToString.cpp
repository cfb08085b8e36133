/*
 * Formats an AbsTime as date and time text through wcsftime, with the caller's patterns or ones
 * translated from the user's locale pictures. The suffix and the rounded fraction are first worked
 * into the time pattern, both patterns are checked, and only then are the whole seconds broken
 * down and formatted. The fraction travels as literal pattern text because wcsftime has no field
 * for it. Rounding must come before the breakdown, since it can carry into the next second.
 */
#include "qv/vks/osdep/AbsTimeToString.h"

#include "qv/vks/exception/Raise.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/OSException.h"

#include <windows.h>

#include <ctime>
#include <cwchar>
#include <string>

#define QV_SOURCE "qv\\vks\\osdep\\AbsTimeToString"

namespace qv {
namespace vks {
namespace osdep {

namespace {

const size_t kPictureChars = 512;
const size_t kOutputChars = 512;
const uint32_t kMaxFractionDigits = 6;

// Doubles a percent sign so that wcsftime prints it instead of reading a conversion.
void AppendLiteral(std::wstring& out, wchar_t c)
{
    out += c;
    if (c == L'%')
        out += L'%';
}

// Null means the letter is no picture field at all; an empty string means a field letter in a run
// length without a conversion, which prints nothing. For example "dd" gives %d, "dddd" gives %A
// and "yyy" gives nothing.
const wchar_t* PatternForRun(wchar_t letter, size_t run)
{
    // Indexed by run length minus one. The '#' flag makes the Microsoft runtime drop leading
    // zeros.
    static const wchar_t* const d[] = {L"%#d", L"%d", L"%a", L"%A"};
    static const wchar_t* const M[] = {L"%#m", L"%m", L"%b", L"%B"};
    static const wchar_t* const y[] = {L"%#y", L"%y", L"", L"%Y"};
    static const wchar_t* const h[] = {L"%#I", L"%I"};
    static const wchar_t* const H[] = {L"%#H", L"%H"};
    static const wchar_t* const m[] = {L"%#M", L"%M"};
    static const wchar_t* const s[] = {L"%#S", L"%S"};
    static const wchar_t* const t[] = {L"%p", L"%p"};
    const wchar_t* const* table = nullptr;
    size_t size = 2;
    switch (letter) {
    case L'd':
        table = d;
        size = 4;
        break;
    case L'M':
        table = M;
        size = 4;
        break;
    case L'y':
        table = y;
        size = 4;
        break;
    case L'h':
        table = h;
        break;
    case L'H':
        table = H;
        break;
    case L'm':
        table = m;
        break;
    case L's':
        table = s;
        break;
    case L't':
        table = t;
        break;
    default:
        return nullptr;
    }
    return run >= 1 && run <= size ? table[run - 1] : L"";
}

// Translates a Windows locale picture to a wcsftime pattern: "h:mm tt" becomes "%#I:%M %p". Quoted
// text and characters that are not field letters are copied as literals.
std::wstring PictureToPattern(const wchar_t* picture)
{
    std::wstring out;
    size_t i = 0;
    while (picture[i] != 0) {
        const wchar_t c = picture[i];
        if (c == L'\'') {
            size_t end = i + 1;
            while (picture[end] != 0 && picture[end] != L'\'')
                ++end;
            if (picture[end] == 0)
                break;  // an unterminated quote ends the picture
            for (size_t k = i + 1; k < end; ++k)
                AppendLiteral(out, picture[k]);
            i = end + 1;
            continue;
        }
        // The era letter has no wcsftime conversion, so it is dropped.
        if (c == L'g') {
            ++i;
            continue;
        }
        // A probe with run length 1, which is never empty for a field letter, tells fields from
        // literals before the run is measured.
        if (PatternForRun(c, 1) != nullptr) {
            size_t run = 1;
            while (picture[i + run] == c)
                ++run;
            out += PatternForRun(c, run);
            i += run;
            continue;
        }
        AppendLiteral(out, c);
        ++i;
    }
    return out;
}

// Conversions the C runtime's wcsftime accepts, each optionally with the '#' flag. Anything
// else would reach the runtime's invalid-parameter handler.
bool IsKnownConversion(wchar_t c) { return c != 0 && std::wcschr(L"aAbBcdHIjmMpSUwWxXyYzZ%", c) != nullptr; }

// Puts fractionText after every seconds field (%S, %#S); refuses unknown conversions.
std::wstring InsertFraction(const std::wstring& pattern, const std::wstring& fractionText)
{
    std::wstring out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        out += pattern[i];
        if (pattern[i] != L'%')
            continue;
        size_t k = i + 1;
        if (k < pattern.size() && pattern[k] == L'#')
            ++k;
        // Also refuses a pattern that ends in a lone percent sign or in "%#".
        if (k >= pattern.size() || !IsKnownConversion(pattern[k]))
            QV_RAISE(exception::InvalidArgument());
        out.append(pattern, i + 1, k - i);
        if (pattern[k] == L'S')
            out += fractionText;
        // Jumps over the conversion just copied; otherwise the second sign of "%%" would be taken
        // as the start of another one.
        i = k;
    }
    return out;
}

std::wstring LocaleDecimalSeparator()
{
    char buffer[16] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, sizeof buffer) == 0)
        QV_RAISE(WinError());
    const StringBase<> wide(buffer);
    return std::wstring(wide.c_str(), wide.length());
}

// Writes the digits from the right over a string of zeros, which keeps leading zeros: 45 with 3
// digits and a point gives ".045".
std::wstring FractionText(uint64_t scaled, uint32_t digits, uint32_t separator)
{
    std::wstring out;
    switch (separator) {
    case AbsTimeSeparatorPoint:
        out = L".";
        break;
    case AbsTimeSeparatorComma:
        out = L",";
        break;
    // Every other separator value means the locale's own. It may be longer than one character and
    // is escaped because it ends up in a pattern.
    default: {
        const std::wstring locale = LocaleDecimalSeparator();
        for (wchar_t c : locale)
            AppendLiteral(out, c);
        break;
    }
    }
    std::wstring number(digits, L'0');
    for (size_t i = digits; i > 0 && scaled != 0; --i) {
        number[i - 1] = static_cast<wchar_t>(L'0' + scaled % 10);
        scaled /= 10;
    }
    return out + number;
}

// Days before the first of each month in a common year.
const int kCumulativeDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A tm counts months from 0, years from 1900 and days of the year from 0. For 1 March 2024 the
// table gives 59 + 1 - 1 = 59, and the leap day makes it 60.
std::tm SystemTimeToTm(const SYSTEMTIME& st)
{
    std::tm tm = {};
    tm.tm_sec = st.wSecond;
    tm.tm_min = st.wMinute;
    tm.tm_hour = st.wHour;
    tm.tm_mday = st.wDay;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_year = st.wYear - 1900;
    tm.tm_wday = st.wDayOfWeek;
    tm.tm_yday = kCumulativeDays[(st.wMonth - 1) % 12] + st.wDay - 1;
    if (IsLeapYear(st.wYear) && st.wMonth > 2)
        ++tm.tm_yday;
    tm.tm_isdst = -1;
    return tm;
}

// Whole seconds of time as a FILETIME; times before 1601 or beyond its range raise OutOfRange.
FILETIME ToFileTime(int64_t seconds)
{
    const int64_t perSecond = 10000000;
    // Checked before multiplying, so that the tick count since 1601 is neither negative nor beyond
    // the signed 64-bit range.
    if (seconds < -AbsTime::kSecondsFrom1601 || seconds > INT64_MAX / perSecond - AbsTime::kSecondsFrom1601)
        QV_RAISE(exception::OutOfRange());
    const uint64_t ticks = static_cast<uint64_t>(seconds + AbsTime::kSecondsFrom1601) * perSecond;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

std::tm BreakDownWindows(int64_t seconds, bool local)
{
    FILETIME ft = ToFileTime(seconds);
    if (local) {
        FILETIME utc = ft;
        if (!FileTimeToLocalFileTime(&utc, &ft))
            QV_RAISE(exception::OutOfRange());
    }
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&ft, &st))
        QV_RAISE(exception::OutOfRange());
    return SystemTimeToTm(st);
}

// Local times go to the C runtime first, because it applies the daylight-saving rule for the date
// itself, while FileTimeToLocalFileTime applies the offset in force now. The Windows route covers
// what the runtime refuses, such as dates long before 1970. A zone that is neither local nor UTC
// skips the runtime and is shown as local time.
std::tm BreakDown(int64_t seconds, uint32_t zone)
{
    std::tm tm = {};
    bool done = false;
    // The bound keeps the subtraction below from overflowing.
    if (zone == AbsTimeZoneLocal && seconds >= INT64_MIN + AbsTime::kSecondsTo1970) {
        const __time64_t t = seconds - AbsTime::kSecondsTo1970;
        done = _localtime64_s(&tm, &t) == 0;
    }
    if (!done)
        tm = BreakDownWindows(seconds, zone != AbsTimeZoneUTC);
    // tm_year counts from 1900, so 8099 is the last value accepted; the runtime's formatter does
    // not take larger years.
    if (tm.tm_year > 9999 - 1900)
        QV_RAISE(exception::OutOfRange());
    return tm;
}

}  // namespace

StringBase<> LocalePictureToPattern(const wchar_t* picture)
{
    const std::wstring pattern = PictureToPattern(picture != nullptr ? picture : L"");
    return StringBase<>(pattern.c_str(), static_cast<uint32_t>(pattern.size()));
}

namespace {

// Reads the current user's setting, not a machine-wide one, and returns it already translated to a
// wcsftime pattern.
StringBase<> LocalePicture(LCTYPE which)
{
    wchar_t buffer[kPictureChars] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, which, buffer, static_cast<int>(kPictureChars)) == 0)
        QV_RAISE(WinError());
    return LocalePictureToPattern(buffer);
}

}  // namespace

StringBase<> GetSystemDateFormat() { return LocalePicture(LOCALE_SSHORTDATE); }

StringBase<> GetSystemTimeFormat() { return LocalePicture(LOCALE_STIMEFORMAT); }

// A null format selects the locale's, while an empty one leaves that part out. Without a time
// part, the suffix and the fraction are dropped too.
StringBase<> AbsTimeToString(const AbsTime& time, const wchar_t* dateFormat, const wchar_t* timeFormat,
                             uint32_t fractionDigits, uint32_t zone, bool timeFirst, const wchar_t* suffix,
                             uint32_t separator)
{
    // Comes before the no-time test, so a bad digit count raises even for a value that would print
    // as nothing.
    if (fractionDigits > kMaxFractionDigits)
        QV_RAISE(exception::InvalidArgument());
    if (time.IsNoTime())
        return StringBase<>();

    std::wstring datePattern;
    if (dateFormat != nullptr) {
        datePattern = dateFormat;
    } else {
        const StringBase<> system = GetSystemDateFormat();
        datePattern.assign(system.c_str(), system.length());
    }
    std::wstring timePattern;
    if (timeFormat != nullptr) {
        timePattern = timeFormat;
    } else {
        const StringBase<> system = GetSystemTimeFormat();
        timePattern.assign(system.c_str(), system.length());
    }

    // The suffix becomes part of the pattern: conversions in it are expanded, an unknown one
    // raises, and a literal percent sign must be written twice.
    if (suffix != nullptr && *suffix != 0 && !timePattern.empty())
        timePattern += std::wstring(L" ") + suffix;

    AbsTime shown = time;
    std::wstring fractionText;
    if (fractionDigits > 0 && !timePattern.empty()) {
        uint64_t limit = 1;
        for (uint32_t i = 0; i < fractionDigits; ++i)
            limit *= 10;
        // Rounds half up. With 3 digits the limit is 1000: a fraction of 0.1236 gives 124, but
        // 0.9996 gives 1000, which the next step turns into one more second and ".000".
        uint64_t scaled = static_cast<uint64_t>(FractionAsDouble(time) * static_cast<double>(limit) + 0.5);
        if (scaled >= limit) {
            shown += AbsTime::FromParts(1, 0);
            scaled = 0;
        }
        fractionText = FractionText(scaled, fractionDigits, separator);
    }
    // Also checks the patterns: an unknown conversion raises before the runtime sees it.
    timePattern = InsertFraction(timePattern, fractionText);
    // Called for the check alone; the empty fraction leaves a valid date pattern unchanged.
    datePattern = InsertFraction(datePattern, std::wstring());

    std::wstring pattern = timeFirst ? timePattern : datePattern;
    const std::wstring& second = timeFirst ? datePattern : timePattern;
    if (!pattern.empty() && !second.empty())
        pattern += L' ';
    pattern += second;
    // Returning here also means that a time out of range does not raise when there is nothing to
    // print.
    if (pattern.empty())
        return StringBase<>();

    const std::tm tm = BreakDown(shown.Seconds(), zone);
    wchar_t buffer[kOutputChars];
    // wcsftime returns 0 when the text and its terminator do not fit in the buffer, so an overlong
    // result comes back as empty text, not cut short.
    const size_t n = std::wcsftime(buffer, kOutputChars, pattern.c_str(), &tm);
    return StringBase<>(buffer, static_cast<uint32_t>(n));
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
