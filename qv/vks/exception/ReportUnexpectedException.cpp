/*
 * Turns an exception caught at a boundary into a text report, hands it to the release assertion
 * and returns the matching error code. Two places are involved: the report text names where the
 * exception was thrown, while the file and line passed to the assertion name where it was caught.
 */
#include "qv/vks/exception/ReportUnexpectedException.h"

#include <cstdio>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/ExceptionToErrorCode.h"
#include "qv/vks/osdep/ReleaseAssert.h"

namespace qv {
namespace vks {
namespace exception {

namespace detail {

uint32_t FormatUnexpectedExceptionReport(const std::exception& e, char* buffer, uint32_t size) noexcept
{
    if (buffer == nullptr || size == 0)
        return 0;
    const char* description = e.what();
    if (description == nullptr)
        description = "???";
    int written;
    if (const Exception* own = dynamic_cast<const Exception*>(&e)) {
        const char* file = own->GetFile() != nullptr ? own->GetFile() : "???";
        written = std::snprintf(buffer, size,
                                "\n        Unexpected qv::vks::exception caught \n"
                                "        Thrown From File: %s\n"
                                "        Thrown From Line:%u\n\n"
                                "        Description: %s\n",
                                file, static_cast<unsigned>(own->GetLine()), description);
    } else {
        written = std::snprintf(buffer, size,
                                "\n        Unexpected std::exception caught \n"
                                "        Description: %s\n",
                                description);
    }
    // snprintf cuts a long text at the buffer's end and keeps it NUL-terminated.
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // snprintf returns the length the full text would have had. If 1500 characters were wanted in
    // 1024 bytes, the text really stored has 1023.
    return static_cast<uint32_t>(written) < size ? static_cast<uint32_t>(written) : size - 1;
}

}  // namespace detail

uint32_t ReportUnexpectedException(const std::exception& e, const char* file, uint32_t line) noexcept
{
    // A fixed stack buffer, so the report needs no heap storage even when the exception is
    // std::bad_alloc.
    char report[1024];
    detail::FormatUnexpectedExceptionReport(e, report, sizeof report);
    osdep::ReleaseAssert(report, file, line);
    return ExceptionToErrorCode(e);
}

}  // namespace exception
}  // namespace vks
}  // namespace qv
