// Times as text: patterns, fractional digits with carry, zones, and locale pictures.
#include "qv/vks/osdep/AbsTimeToString.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/OSException.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace qv::vks::osdep;
using qv::vks::StringBase;

namespace {

// 2020-01-02 12:00:00 UTC (a Thursday), in seconds since 1904.
const double kNoon = 1577966400.0 + 2082844800.0;
// Seconds since 1904 of a UTC date at midnight (days from 1970 by the civil calendar).
double Midnight(int year, int month, int day)
{
    // Years start in March here, so a leap day is the last day of its year and needs no special
    // case. January and February therefore count towards the year before: 2020-01-02 gives y =
    // 2019.
    const int y = month <= 2 ? year - 1 : year;
    // Integer division truncates towards zero, so a negative year is first lowered by 399 to make
    // the quotient round down. For y = 2019 the 400-year era is 5 and yoe becomes 19.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Days since 1 March. January is month 10 on this scale, (153 * 10 + 2) / 5 = 306 days lie
    // before it, and 2 January gives 307.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // Adds the leap days of the era so far: 19 * 365 + 4 - 0 + 307 = 7246.
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. The running
    // example gives 5 * 146097 + 7246 - 719468 = 18263, which is twelve hours short of kNoon once
    // turned into seconds.
    const double days = era * 146097.0 + doe - 719468.0;
    return days * 86400.0 + 2082844800.0;
}

// Copies exactly length() characters, so a stray NUL inside the text makes a comparison fail
// instead of cutting the text short.
std::wstring Text(const StringBase<>& s) { return std::wstring(s.c_str(), s.length()); }

// Fixes the zone to UTC and defaults to a point, so the expected texts depend neither on the
// machine's time zone nor on its decimal separator.
std::wstring Utc(const AbsTime& t, const wchar_t* date, const wchar_t* time, uint32_t digits = 0,
                 uint32_t separator = AbsTimeSeparatorPoint, bool timeFirst = false, const wchar_t* suffix = nullptr)
{
    return Text(AbsTimeToString(t, date, time, digits, AbsTimeZoneUTC, timeFirst, suffix, separator));
}

TEST(AbsTimeToString, FractionDigitsRoundAndCarryIntoTheSeconds)
{
    // The fraction is rounded at the last digit shown: 0.06 with one digit is 0.6 tenths and gives
    // .1, while 0.04 gives .0. At 0.9996 with three digits, 999.6 becomes 1000, which does not fit
    // and moves into the seconds.
    struct Case {
        double fraction;
        uint32_t digits;
        const wchar_t* want;
    } cases[] = {
        {0.9996, 3, L"01/02/2020 12:00:01.000"},  // rounds up to a whole second
        {0.9994, 3, L"01/02/2020 12:00:00.999"}, {0.25, 3, L"01/02/2020 12:00:00.250"},
        {0.06, 1, L"01/02/2020 12:00:00.1"},     {0.04, 1, L"01/02/2020 12:00:00.0"},
        {0.5, 6, L"01/02/2020 12:00:00.500000"}, {0.0000004, 6, L"01/02/2020 12:00:00.000000"},
        {0.75, 0, L"01/02/2020 12:00:00"},  // no digits, no rounding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction << " with " << c.digits << " digits");
        EXPECT_EQ(Utc(AbsTime(kNoon, c.fraction), L"%m/%d/%Y", L"%H:%M:%S", c.digits), c.want);
    }
    // The carry crosses minute, hour and day boundaries like any other second.
    EXPECT_EQ(Utc(AbsTime(Midnight(2021, 1, 1) - 1, 0.99999), L"%Y-%m-%d", L"%H:%M:%S", 2), L"2021-01-01 00:00:00.00");
}

TEST(AbsTimeToString, FractionFollowsEverySecondsFieldOnly)
{
    const AbsTime t(kNoon + 5, 0.125);
    // %S and %#S both receive the fraction, the second without its leading zero. %%S is an escaped
    // percent followed by a plain S, so it must not be taken for a seconds field.
    EXPECT_EQ(Utc(t, L"", L"%S|%#S|%%S|%M", 3), L"05.125|5.125|%S|00");
    EXPECT_EQ(Utc(t, L"", L"%H:%M", 3), L"12:00");  // no seconds field, no fraction
    // The fraction is never added to the date pattern.
    EXPECT_EQ(Utc(t, L"%S", L"", 3), L"05");
}

TEST(AbsTimeToString, SeparatorsOrderAndSuffix)
{
    // Half a second with two digits shows as 50, so the fraction is padded on the right to the
    // requested width.
    const AbsTime t(kNoon, 0.5);
    EXPECT_EQ(Utc(t, L"%d.%m.%Y", L"%H:%M:%S", 2, AbsTimeSeparatorComma), L"02.01.2020 12:00:00,50");
    EXPECT_EQ(Utc(t, L"%d.%m.%Y", L"%H:%M:%S", 2, AbsTimeSeparatorPoint, true), L"12:00:00.50 02.01.2020");
    // The suffix belongs to the time part: one space joins it, an empty suffix adds no trailing
    // space, and it is dropped when the time pattern is empty.
    EXPECT_EQ(Utc(t, L"%Y", L"%H:%M", 0, AbsTimeSeparatorPoint, false, L"UTC"), L"2020 12:00 UTC");
    EXPECT_EQ(Utc(t, L"%Y", L"%H:%M", 0, AbsTimeSeparatorPoint, false, L""), L"2020 12:00");
    EXPECT_EQ(Utc(t, L"%Y", L"", 0, AbsTimeSeparatorPoint, false, L"UTC"), L"2020");  // no time part
    EXPECT_EQ(Utc(t, L"", L"%H", 0, AbsTimeSeparatorPoint, true), L"12");             // no stray space
    EXPECT_EQ(Utc(t, L"", L""), L"");

    // 0 and any unlisted value take the user locale's decimal separator.
    char decimal[8] = {};
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal), 0);
    // The expected text is built from the locale in use, so the check holds on any machine. The
    // time has 00 seconds and a fraction of 0.5, hence a single 5 after the separator.
    const std::wstring want = L"00" + std::wstring(StringBase<>(decimal).c_str()) + L"5";
    EXPECT_EQ(Utc(t, L"", L"%S", 1, AbsTimeSeparatorLocale), want);
    EXPECT_EQ(Utc(t, L"", L"%S", 1, 9), want);
}

TEST(AbsTimeToString, BreaksDownDayOfYearAndWeekday)
{
    // 1 March is day 31 + 29 + 1 = 61 in 2020 but 31 + 28 + 1 = 60 in 2019. The rows for
    // 1601-01-01 and 9999-12-31 are the first and last days accepted; the Failures test steps one
    // day past each.
    struct Case {
        int year, month, day;
        const wchar_t* want;
    } cases[] = {
        {2020, 1, 2, L"002 Thu"}, {2020, 2, 29, L"060 Sat"},  {2020, 3, 1, L"061 Sun"},  // leap year, after February
        {2019, 3, 1, L"060 Fri"}, {2019, 12, 31, L"365 Tue"}, {2020, 12, 31, L"366 Thu"},
        {1904, 1, 1, L"001 Fri"}, {1601, 1, 1, L"001 Mon"},   {9999, 12, 31, L"365 Fri"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(Utc(AbsTime(Midnight(c.year, c.month, c.day), 0.0), L"%j %a", L""), c.want);
    }
}

TEST(AbsTimeToString, LocalZonesAgree)
{
    // The C runtime's rules and the Windows rules give the same local time; before 1970 the
    // runtime cannot represent the time and the Windows rules answer.
    for (double t : {kNoon, Midnight(1969, 7, 20), Midnight(1904, 6, 1)}) {
        SCOPED_TRACE(t);
        const AbsTime time(t, 0.0);
        // The two zone rules are compared with each other and not with a fixed text, so the test
        // does not depend on the zone the machine is set to.
        EXPECT_EQ(Text(AbsTimeToString(time, L"%Y-%m-%d", L"%H:%M:%S", 0, AbsTimeZoneLocal, false, nullptr,
                                       AbsTimeSeparatorPoint)),
                  Text(AbsTimeToString(time, L"%Y-%m-%d", L"%H:%M:%S", 0, AbsTimeZoneWindowsLocal, false, nullptr,
                                       AbsTimeSeparatorPoint)));
    }
}

TEST(AbsTimeToString, Failures)
{
    const AbsTime t(kNoon, 0.0);
    // Six fractional digits are accepted in the rounding cases above; seven is the first refused
    // count.
    EXPECT_THROW(Utc(t, L"%Y", L"%S", 7), qv::vks::exception::InvalidArgument);
    // The digit count is checked even for the no-time value, which with a valid count would simply
    // give an empty text.
    EXPECT_THROW(Utc(AbsTime::NoTime(), L"%Y", L"%S", 7), qv::vks::exception::InvalidArgument);
    // These two dates lie just outside the supported years 1601 to 9999, one day beyond either
    // end.
    EXPECT_THROW(Utc(AbsTime(Midnight(10000, 1, 1), 0.0), L"%Y", L""), qv::vks::exception::OutOfRange);
    EXPECT_THROW(Utc(AbsTime(Midnight(1600, 12, 31), 0.0), L"%Y", L""), qv::vks::exception::OutOfRange);
    EXPECT_THROW(Utc(AbsTime::Max(), L"%Y", L""), qv::vks::exception::OutOfRange);
    EXPECT_THROW(
        Text(AbsTimeToString(AbsTime::Max(), L"%Y", L"", 0, AbsTimeZoneLocal, false, nullptr, AbsTimeSeparatorPoint)),
        qv::vks::exception::OutOfRange);
    // Conversions the runtime does not know are refused before they reach it.
    for (const wchar_t* bad : {L"%Q", L"%", L"%H %", L"%#"}) {
        // Narrowing character by character is enough because these patterns are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(bad, bad + wcslen(bad)));
        // The same bad pattern is tried as date and as time, since both must be checked. The list
        // covers an unknown letter, a lone percent at the end, and a flag with no conversion after
        // it.
        EXPECT_THROW(Utc(t, bad, L""), qv::vks::exception::InvalidArgument);
        EXPECT_THROW(Utc(t, L"", bad), qv::vks::exception::InvalidArgument);
    }
}

TEST(AbsTimeToString, NoTimeIsEmptyWhateverThePatterns)
{
    EXPECT_EQ(Utc(AbsTime::NoTime(), L"%Y-%m-%d", L"%H:%M:%S", 3), L"");
    // Neither the null patterns nor the suffix may add anything: the no-time value wins over the
    // system formats and leaves no stray "x".
    EXPECT_EQ(Text(AbsTimeToString(AbsTime::NoTime(), nullptr, nullptr, 3, AbsTimeZoneLocal, false, L"x",
                                   AbsTimeSeparatorLocale)),
              L"");
}

TEST(LocalePictureToPattern, Pictures)
{
    // A run of one letter is a single field, and its length picks the conversion: d and dd are day
    // numbers, ddd and dddd are weekday names. A single letter maps to the # form, which drops the
    // leading zero. Percent signs in the picture are doubled so that the formatter does not read
    // them as conversions.
    struct Case {
        const wchar_t* picture;
        const wchar_t* pattern;
    } cases[] = {
        {L"h:mm:ss tt", L"%#I:%M:%S %p"},
        {L"dd'.'MM'.'yyyy", L"%d.%m.%Y"},
        {L"M/d/yyyy", L"%#m/%#d/%Y"},
        {L"HH:mm:ss", L"%H:%M:%S"},
        {L"H:m:s t", L"%#H:%#M:%#S %p"},
        {L"dddd, MMMM d, yyyy", L"%A, %B %#d, %Y"},
        {L"ddd MMM yy", L"%a %b %y"},
        {L"y", L"%#y"},
        {L"yyy|ddddd|MMMMM|hhh|ttt", L"||||"},  // run lengths not listed add nothing
        {L"gg yyyy", L" %Y"},
        {L"H'h'mm", L"%#Hh%M"},
        {L"HH 'o''clock'", L"%H oclock"},
        {L"HH:mm 'open", L"%H:%M "},  // an unterminated quote ends the picture
        {L"'100%' HH", L"100%% %H"},  // a literal percent stays literal
        {L"HH%mm", L"%H%%%M"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.picture, c.picture + wcslen(c.picture)));
        EXPECT_EQ(Text(LocalePictureToPattern(c.picture)), c.pattern);
    }
}

TEST(LocalePictureToPattern, PatternsFormatAsThePictureMeans)
{
    // 2020-01-02 13:05:09 UTC: the flag-free forms drop their leading zeros.
    const AbsTime t(kNoon + 3600 + 5 * 60 + 9, 0.0);
    const std::wstring timePattern = Text(LocalePictureToPattern(L"h:mm:ss tt"));
    const std::wstring datePattern = Text(LocalePictureToPattern(L"M/d/yyyy"));
    // The fraction lands directly after the seconds and before the PM marker, although the marker
    // ends the pattern.
    EXPECT_EQ(Utc(t, datePattern.c_str(), timePattern.c_str(), 3), L"1/2/2020 1:05:09.000 PM");
    const std::wstring percent = Text(LocalePictureToPattern(L"HH'%'"));
    // The quoted percent becomes %% in the pattern and is printed as one percent sign, so both
    // conversions together give the literal back.
    EXPECT_EQ(Utc(t, L"", percent.c_str()), L"13%");
}

TEST(SystemFormats, AreTheLocalePicturesAsPatterns)
{
    wchar_t date[512] = {};
    wchar_t time[512] = {};
    ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, date, 512), 0);
    ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, time, 512), 0);
    // The expected patterns below hold only for these two pictures. A user may change them without
    // changing the locale, so the pictures themselves are compared, and any other setting skips
    // the test instead of failing it.
    if (std::wstring(date) != L"M/d/yyyy" || std::wstring(time) != L"h:mm:ss tt")
        GTEST_SKIP() << "the user locale is not en-US";
    EXPECT_EQ(Text(GetSystemDateFormat()), L"%#m/%#d/%Y");
    EXPECT_EQ(Text(GetSystemTimeFormat()), L"%#I:%M:%S %p");
    // Null patterns select them.
    EXPECT_EQ(Text(AbsTimeToString(AbsTime(kNoon, 0.0), nullptr, nullptr, 1, AbsTimeZoneUTC, false, nullptr,
                                   AbsTimeSeparatorPoint)),
              L"1/2/2020 12:00:00.0 PM");
}

}  // namespace
