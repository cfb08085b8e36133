/*
 * Switches assertion logging on through a scratch registry key, then finds the log file and counts
 * a text in it. Path and Count are static and need no object, but the setting lasts only as long
 * as one lives.
 */
#include "tests/support/ReleaseAssertLog.h"

#include <windows.h>

#include <vector>

#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/ReleaseAssertReport.h"
#include "qv/vks/osdep/ScopedHandle.h"

namespace skbrow_test {

ReleaseAssertLog::ReleaseAssertLog(std::optional<std::uint32_t> rows)
    : settings_(HKEY_LOCAL_MACHINE, L"Common\\VKS Shared")
{
    settings_.SetDWORD(L"ShowReleaseAsserts", 2);
    // TestKey starts from an emptied key, so without rows the value is absent.
    if (rows)
        settings_.SetDWORD(L"ReleaseAssertLogFileSize", *rows);
}

std::wstring ReleaseAssertLog::Path()
{
    // Room for the longest path Windows allows, so the name is not cut short.
    std::vector<wchar_t> program(32768);
    const DWORD n = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    const qv::vks::StringBase<> path =
        qv::vks::osdep::GetInternalEventLogPath(qv::vks::StringBase<>(program.data(), n));
    return std::wstring(path.c_str(), path.length());
}

std::size_t ReleaseAssertLog::Count(const std::string& text, const std::wstring& path)
{
    // The process keeps the log open for writing while it runs.
    qv::vks::osdep::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, 0, nullptr));
    // The whole file is gathered before the search, so a match across two 65536-byte reads is
    // found.
    std::string content;
    if (file.IsValid()) {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
            content.append(buffer, got);
    }
    std::size_t n = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (std::size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1))
        ++n;
    return n;
}

}  // namespace skbrow_test
