#pragma once
// Release-assertion settings in the test process's registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace testregistry {

inline const wchar_t kSettingsKey[] = L"Software\\Quorvane\\Common\\VKS Shared";
inline const wchar_t kInstallerKey[] = L"Software\\Quorvane\\Common\\Installer";

// Registry values under HKEY_LOCAL_MACHINE for the length of a test; the keys are deleted at
// the end, so every test starts without them.
class ScopedRegistry {
public:
    ScopedRegistry()
    {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSettingsKey);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kInstallerKey);
    }
    ~ScopedRegistry()
    {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSettingsKey);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kInstallerKey);
    }
    void SetDword(const wchar_t* name, DWORD value) { Set(kSettingsKey, name, REG_DWORD, &value, 4); }
    void SetString(const wchar_t* key, const wchar_t* name, const std::wstring& value)
    {
        Set(key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * 2));
    }
    void Set(const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(k);
    }
};

}  // namespace testregistry
