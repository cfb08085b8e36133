#include "TestSettings.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/ReleaseAssertReport.h"
#include "velto/skstatic/GetVeltoINIFilePath.h"

namespace compat_test {

namespace {

const wchar_t kXTKey[] = L"Software\\Quorvane\\VeltoXT";
const wchar_t kAssertKey[] = L"Software\\Quorvane\\Common\\VKS Shared";

void SetDword(const wchar_t* keyPath, const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
}

}  // namespace

ProtocolSettings::ProtocolSettings(const char* ini, bool disableZrpXT)
    : path_(velto::skstatic::GetVeltoINIFilePath().c_str())
{
    if (ini != nullptr) {
        if (FILE* file = std::fopen(path_.c_str(), "wb")) {
            std::fputs(ini, file);
            std::fclose(file);
        }
    }
    if (disableZrpXT)
        SetDword(kXTKey, L"DisableZRPXT", 1);
}

ProtocolSettings::~ProtocolSettings()
{
    std::remove(path_.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kXTKey);
}

AssertionLog::AssertionLog()
{
    SetDword(kAssertKey, L"ShowReleaseAsserts", 2);
    // The log outlives the program run in the test's prefix and keeps its rows as a ring. A row
    // count of its own for each run lays the file out afresh, so that no earlier run has filled it.
    SetDword(kAssertKey, L"ReleaseAssertLogFileSize", 2000 + GetCurrentProcessId() % 1000);
}

AssertionLog::~AssertionLog() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kAssertKey); }

std::size_t AssertionLog::Count(const std::string& text) const
{
    std::vector<wchar_t> program(32768);
    const DWORD n = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    const qv::vks::StringBase<> path =
        qv::vks::osdep::GetInternalEventLogPath(qv::vks::StringBase<>(program.data(), n));
    std::ifstream file(path.c_str(), std::ios::binary);
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t count = 0;
    for (std::size_t at = contents.find(text); at != std::string::npos; at = contents.find(text, at + 1))
        ++count;
    return count;
}

}  // namespace compat_test
