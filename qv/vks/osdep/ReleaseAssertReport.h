#pragma once
// What a release assertion reports and where: its settings, the message-box text and the event
// log's path.
#include "qv/vks/StringBase.h"

#include <cstdint>
#include <string>

namespace qv {
namespace vks {
namespace osdep {

// "ShowReleaseAsserts" values.
enum ReleaseAssertMode : uint32_t {
    ReleaseAssertSilent = 0,
    ReleaseAssertMessageBox = 1,
    ReleaseAssertEventLog = 2,
};

struct ReleaseAssertSettings {
    uint32_t mode;     // ReleaseAssertMode; any other value is silent
    uint32_t logSize;  // rows of the event log
};

// Read afresh from HKEY_LOCAL_MACHINE "Software\Quorvane\Common\VKS Shared". A missing key or
// value, or one of the wrong type, leaves its default (mode 0, 1000 rows); the size is read only
// for the event-log mode. Never throws.
ReleaseAssertSettings ReadReleaseAssertSettings() noexcept;

// The message box's text, cut to fit 1000 bytes with its terminator. A null text shows "(null)".
std::string FormatReleaseAssertMessage(const char* programPath, const char* message, const char* file, uint32_t line);

// The log's file name for a host program: its file name cut before the first "." plus ".html".
StringBase<> InternalEventLogFileName(const StringBase<>& programPath);

// The log file under the common application-data folder's "VKS\Error Logs\", creating that
// folder when it is missing. Empty when the folder cannot be made.
StringBase<> GetInternalEventLogPath(const StringBase<>& programPath);

}  // namespace osdep
}  // namespace vks
}  // namespace qv
