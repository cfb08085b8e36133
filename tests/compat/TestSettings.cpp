#include "TestSettings.h"

#include <windows.h>

#include <cstdio>

#include "velto/skstatic/GetVeltoINIFilePath.h"

namespace compat_test {

namespace {

const wchar_t kXTKey[] = L"Software\\Quorvane\\VeltoXT";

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

// The log outlives the program run in the test's prefix and keeps its rows as a ring. A row count
// of its own for each run lays the file out afresh, so that no earlier run has filled it.
AssertionLog::AssertionLog()
    : log_(2000 + GetCurrentProcessId() % 1000)
{
}

std::size_t AssertionLog::Count(const std::string& text) const { return skbrow_test::ReleaseAssertLog::Count(text); }

}  // namespace compat_test
