// Release assertions of the test process, as the internal event log records them: the registry
// switches the log on for the life of the object.
#pragma once

#include <windows.h>

#include <string>

#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/ReleaseAssertReport.h"

namespace discoverytest {

class AssertLog {
public:
    AssertLog()
    {
        HKEY key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            const DWORD mode = 2;  // event log
            RegSetValueExW(key, L"ShowReleaseAsserts", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), 4);
            RegCloseKey(key);
        }
    }
    ~AssertLog() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey); }
    AssertLog(const AssertLog&) = delete;
    AssertLog& operator=(const AssertLog&) = delete;

    // How often text occurs in the log file (0 when there is none yet).
    static size_t Count(const std::string& text)
    {
        const std::string content = Read();
        size_t n = 0;
        for (size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1))
            ++n;
        return n;
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Quorvane\\Common\\VKS Shared";

    static std::string Read()
    {
        wchar_t program[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
        const qv::vks::StringBase<> path = qv::vks::osdep::GetInternalEventLogPath(qv::vks::StringBase<>(program, n));
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return std::string();
        std::string content;
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
            content.append(buffer, got);
        CloseHandle(file);
        return content;
    }
};

}  // namespace discoverytest
