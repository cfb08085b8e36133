/*
 * Checks how system errors become exceptions: the raw system code is kept, a library code is
 * looked up from it, and the text comes from the system unless the caller gives one. WinError
 * takes its code from an argument or the thread's last error, PosixError from errno.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <windows.h>

#include "qv/vks/osdep/OSException.h"

using namespace qv::vks;
using namespace qv::vks::osdep;

TEST(WinError, ErrorTable)
{
    struct Case {
        uint32_t osError;
        uint32_t code;
    };
    // Several system codes share one library code, and codes without an entry of their own, such
    // as 9999, fall back to 42. The negative codes are held as unsigned, so -98 is 0xFFFFFF9E.
    const Case cases[] = {
        {0, 0},
        {2, 7},
        {3, 7},
        {15, 7},
        {4, 11},
        {5, 0x80070005u},
        {6, 1},
        {87, 1},
        {8, 2},
        {14, 2},
        {11, 23},
        {16, 8},
        {19, 8},
        {32, 8},
        {33, 8},
        {20, 37},
        {23, static_cast<uint32_t>(-508)},
        {38, 4},
        {39, 9},
        {80, static_cast<uint32_t>(-98)},
        {50, 42},
        {1, 42},
        {9999, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.osError);
        const WinError e(c.osError);
        EXPECT_EQ(e.GetErrorCode(), c.code);
        EXPECT_EQ(e.GetOSErrorCode(), c.osError);
        const WinError copy(e);
        EXPECT_EQ(copy.GetOSErrorCode(), c.osError);
        EXPECT_STREQ(copy.what(), e.what());
    }
}

TEST(WinError, SystemTextEndsBeforeThePeriodAndLineBreak)
{
    for (uint32_t osError : {2u, 5u, 87u}) {
        SCOPED_TRACE(osError);
        char* system = nullptr;
        // The function allocates the text and stores its address through the cast pointer, so the
        // test must release it with LocalFree.
        ASSERT_NE(FormatMessageA(0x1300, nullptr, osError, 0, reinterpret_cast<char*>(&system), 0, nullptr), 0u);
        const std::string text(system);
        LocalFree(system);
        const size_t cr = text.find('\r');
        ASSERT_NE(cr, std::string::npos);
        ASSERT_GT(cr, 0u);
        // Cuts the line break and the character before it: for "Done.\r\n" cr is 5 and the first 4
        // characters remain. The check above that cr is not 0 keeps cr - 1 from wrapping round.
        EXPECT_EQ(std::string(WinError(osError).what()), text.substr(0, cr - 1));
    }
    // No system text: the message stays "Unknown error".
    EXPECT_STREQ(WinError(0x2000FFFFu).what(), "Unknown error");
}

TEST(WinError, ConstructionForms)
{
    // The default constructor reads the thread's last error, so no other system call may come
    // between these two lines.
    SetLastError(ERROR_SHARING_VIOLATION);
    const WinError last;
    EXPECT_EQ(last.GetOSErrorCode(), 32u);
    EXPECT_EQ(last.GetErrorCode(), 8u);

    const WinError given(NarrowString("library not loaded"), 9999);
    EXPECT_STREQ(given.what(), "library not loaded");
    EXPECT_EQ(given.GetErrorCode(), 42u);

    const OSException plain;
    EXPECT_STREQ(plain.what(), "Unknown error");
    EXPECT_EQ(plain.GetOSErrorCode(), 0u);
    // The base class does not use the Windows table: 5 gives 42 here but 0x80070005 through
    // WinError.
    EXPECT_EQ(OSException(NarrowString("x"), 5).GetErrorCode(), 42u);
}

TEST(PosixError, ErrnoTable)
{
    struct Case {
        int error;
        uint32_t code;
    };
    const Case cases[] = {{0, 0}, {ENOENT, 7}, {EACCES, 42}, {EINVAL, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Set right before the construction, because any library call in between could change
        // errno.
        errno = c.error;
        const PosixError e;
        EXPECT_EQ(e.GetOSErrorCode(), static_cast<uint32_t>(c.error));
        EXPECT_EQ(e.GetErrorCode(), c.code);
        EXPECT_STREQ(e.what(), std::strerror(c.error));
    }
}
