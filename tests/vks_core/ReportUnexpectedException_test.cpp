// Checks the text report and the error code produced for an exception that nobody expected. A
// library exception is reported with its raise site, a foreign one with its description alone. The
// formatter is tested directly on a buffer, while ReportUnexpectedException is checked through the
// code it returns.
#define QV_SOURCE "qv\\vks\\test\\Report"
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"
#include "qv/vks/exception/ReportUnexpectedException.h"

using namespace qv::vks;
using namespace qv::vks::exception;

namespace {

std::string Report(const std::exception& e)
{
    char buffer[1024];
    detail::FormatUnexpectedExceptionReport(e, buffer, sizeof buffer);
    return buffer;
}

// Its text of 3000 characters is far longer than the 1024-byte report buffer, which forces the
// cut.
class LongWhat : public std::exception {
public:
    const char* what() const noexcept override { return text.c_str(); }
    std::string text = std::string(3000, 'w');
};

}  // namespace

TEST(ReportUnexpectedException, OwnExceptionNamesItsRaiseSite)
{
    try {
        QV_RAISE_AT(77, NotFound2(NarrowString("x")));
    } catch (const std::exception& e) {
        EXPECT_EQ(Report(e), "\n        Unexpected qv::vks::exception caught \n"
                             "        Thrown From File: qv\\vks\\test\\Report\n"
                             "        Thrown From Line:77\n\n"
                             "        Description: Not found: x\n");
        // The result is the exception's own code, so a handler can report and return in one step.
        EXPECT_EQ(ReportUnexpectedException(e, "catch site", 5), 0x8ABC700Au);
    }
}

TEST(ReportUnexpectedException, UnsetFileIsShownAsQuestionMarks)
{
    // Constructed without a raise, so the file is null; the report must print a placeholder for
    // it.
    EXPECT_EQ(Report(InvalidArgument()), "\n        Unexpected qv::vks::exception caught \n"
                                         "        Thrown From File: ???\n"
                                         "        Thrown From Line:0\n\n"
                                         "        Description: Invalid argument(s)\n");
}

TEST(ReportUnexpectedException, ForeignExceptions)
{
    EXPECT_EQ(Report(std::runtime_error("boom")), "\n        Unexpected std::exception caught \n"
                                                  "        Description: boom\n");
    EXPECT_EQ(ReportUnexpectedException(std::runtime_error("boom"), "f", 1), 0x80004005u);
    EXPECT_EQ(ReportUnexpectedException(std::bad_alloc(), "f", 1), 2u);
    EXPECT_EQ(ReportUnexpectedException(TypeErrorException(), "f", 1), 0x80004005u);
}

TEST(ReportUnexpectedException, LongTextIsCutAtTheBufferEnd)
{
    const LongWhat e;
    // The formatter is told of 1024 bytes only. The 8 extra ones keep their X unless it writes
    // past the end.
    char buffer[1024 + 8];
    std::memset(buffer, 'X', sizeof buffer);
    const uint32_t length = detail::FormatUnexpectedExceptionReport(e, buffer, 1024);
    // The length leaves out the terminating NUL, which takes the last of the 1024 bytes.
    EXPECT_EQ(length, 1023u);
    EXPECT_EQ(buffer[1023], '\0');
    EXPECT_EQ(buffer[1024], 'X');
    const std::string head = "\n        Unexpected std::exception caught \n        Description: ";
    EXPECT_EQ(std::string(buffer, head.size()), head);
    // The head takes 64 characters, so 1023 - 64 = 959 of the 3000 letters fit.
    EXPECT_EQ(std::string(buffer + head.size()), std::string(1023 - head.size(), 'w'));
    EXPECT_EQ(ReportUnexpectedException(e, "f", 1), 0x80004005u);
}
