/*
 * Puts registry state in place for tests and takes it away again. Both writers go through Create,
 * which makes missing parent keys and throws on failure, so a test cannot go on with half a
 * set-up. The folder setting uses the process's default registry view and the machine list the
 * 32-bit one; removal has to open the same view as the writer.
 */
#include "TestRegistry.h"

#include <windows.h>

#include <stdexcept>

namespace configtest {

namespace {

const wchar_t kInstaller[] = L"Software\\Quorvane\\Common\\Installer";
const wchar_t kLegacyList[] = L"Software\\Quorvane\\Skerrit\\4.0\\Machines";

HKEY Create(const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    const LONG rc =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        throw std::runtime_error("cannot create a registry key");
    return key;
}

}  // namespace

CommonDataFolderSetting::CommonDataFolderSetting(const std::wstring& folder)
{
    HKEY key = Create(kInstaller, 0);
    // REG_SZ data is sized in bytes with its terminator: "C:\a" has 4 characters, so 10 bytes are
    // written.
    const LONG rc = RegSetValueExW(key, L"QVPUBAPPDATADIR", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        throw std::runtime_error("cannot set QVPUBAPPDATADIR");
}

CommonDataFolderSetting::~CommonDataFolderSetting()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstaller, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"QVPUBAPPDATADIR");
        RegCloseKey(key);
    }
}

void AddLegacyMachine(const std::wstring& name)
{
    RegCloseKey(Create(std::wstring(kLegacyList) + L"\\" + name, KEY_WOW64_32KEY));
}

void RemoveLegacyMachines()
{
    HKEY parent = nullptr;
    // A missing parent key means there is no list to delete, so that case returns quietly.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvane\\Skerrit\\4.0", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                      &parent) != ERROR_SUCCESS)
        return;
    RegDeleteTreeW(parent, L"Machines");
    RegCloseKey(parent);
}

}  // namespace configtest
