// Machine settings for the length of a test: "velto.ini", the registry switch of "ZRP", and the
// release-assertion log.
#pragma once

#include <cstddef>
#include <string>

#include "tests/support/ReleaseAssertLog.h"

namespace compat_test {

// Writes velto.ini where the layer looks for it (none when ini is null) and, when asked, the
// registry value that keeps "ZRP" off XT; both are removed again at the end.
class ProtocolSettings {
public:
    ProtocolSettings(const char* ini, bool disableZrpXT);
    ~ProtocolSettings();
    ProtocolSettings(const ProtocolSettings&) = delete;
    ProtocolSettings& operator=(const ProtocolSettings&) = delete;

private:
    std::string path_;
};

// Turns release assertions into rows of this program's internal event log while it lives.
class AssertionLog {
public:
    AssertionLog();
    AssertionLog(const AssertionLog&) = delete;
    AssertionLog& operator=(const AssertionLog&) = delete;

    // How often text occurs in the log file so far (the log holds at least 2000 rows).
    std::size_t Count(const std::string& text) const;

private:
    skbrow_test::ReleaseAssertLog log_;
};

}  // namespace compat_test
