// Release assertions of the test process as its internal event log records them: while the object
// lives, "ShowReleaseAsserts" 2 in HKEY_LOCAL_MACHINE "Software\Quorvane\Common\VKS Shared" sends
// them to the log; the key is removed at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/TestKey.h"

namespace skbrow_test {

class ReleaseAssertLog {
public:
    // rows: also "ReleaseAssertLogFileSize", the log's row count, read when the log is created.
    explicit ReleaseAssertLog(std::optional<std::uint32_t> rows = std::nullopt);
    ReleaseAssertLog(const ReleaseAssertLog&) = delete;
    ReleaseAssertLog& operator=(const ReleaseAssertLog&) = delete;

    // This program's log file, where the common data folder places it now.
    static std::wstring Path();
    // How often text occurs in the log file at path (0 when there is none yet).
    static std::size_t Count(const std::string& text) { return Count(text, Path()); }
    static std::size_t Count(const std::string& text, const std::wstring& path);

private:
    TestKey settings_;
};

}  // namespace skbrow_test
