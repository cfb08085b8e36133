#include "qv/vks/osdep/ReleaseAssertReport.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/GetCommonAppDataDirectory.h"
#include "qv/vks/osdep/RegKey.h"
#include "qv/vks/osdep/path.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qv {
namespace vks {
namespace osdep {

namespace {

const size_t kMessageBytes = 1000;

const char* Shown(const char* text) { return text != nullptr ? text : "(null)"; }

bool IsDirectory(const StringBase<>& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // test a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

ReleaseAssertSettings ReadReleaseAssertSettings() noexcept
{
    ReleaseAssertSettings settings = {ReleaseAssertSilent, 1000};
    try {
        const std::unique_ptr<RegKey> key =
            RegKey::OpenIfPresent(RegKey::LocalMachine, StringBase<>(L"Common\\VKS Shared"), true);
        if (key) {
            settings.mode = key->GetDWORDValue(StringBase<>(L"ShowReleaseAsserts"), settings.mode, false);
            if (settings.mode == ReleaseAssertEventLog)
                settings.logSize =
                    key->GetDWORDValue(StringBase<>(L"ReleaseAssertLogFileSize"), settings.logSize, false);
        }
    } catch (...) {
        // No key, or it cannot be read: the defaults stand.
    }
    return settings;
}

std::string FormatReleaseAssertMessage(const char* programPath, const char* message, const char* file, uint32_t line)
{
    char text[kMessageBytes];
    const int n = std::snprintf(text, sizeof text,
                                "An unexpected condition occurred. Contact Quorvane with this "
                                "information.\n    Module: %s:\n    File: %s\n    Line: %d\n\n"
                                "    Message: %s\n",
                                Shown(programPath), Shown(file), static_cast<int>(line), Shown(message));
    if (n < 0)
        return std::string();
    // snprintf returns the length the full text would have had, so the count is capped: 1500
    // becomes 999, the characters stored before the terminator.
    return std::string(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

StringBase<> InternalEventLogFileName(const StringBase<>& programPath)
{
    const uint32_t slash = programPath.rfind(L'\\');
    const uint32_t start = slash == StringBase<>::npos ? 0 : slash + 1;
    StringBase<> name = programPath.substr(start);
    // The first dot counts, not the last: "C:\Apps\host.v2.exe" gives "host.v2.exe", then "host",
    // then "host.html".
    const uint32_t dot = name.find(L'.');
    if (dot != StringBase<>::npos)
        name = name.substr(0, dot);
    name.append(L".html");
    return name;
}

StringBase<> GetInternalEventLogPath(const StringBase<>& programPath)
{
    const StringBase<> folder = JoinPath(GetCommonAppDataDirectory(), StringBase<>(L"VKS\\Error Logs\\"));
    const StringBase<> path = JoinPath(folder, InternalEventLogFileName(programPath));
    try {
        CreateDirectoriesForPath(path.c_str());
    } catch (const exception::ObjectAlreadyExists&) {
        // Made meanwhile by someone else is fine; a file in the way is not.
        if (!IsDirectory(folder))
            return StringBase<>();
    } catch (const exception::Exception&) {
        return StringBase<>();
    }
    return path;
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
