// Registry set-up for tests, below HKEY_LOCAL_MACHINE\Software\Quorvane of this test's prefix.
#pragma once

#include <string>

namespace configtest {

// Sets the REG_SZ value "QVPUBAPPDATADIR" of "Common\Installer" (the product's common data
// folder) for the object's life; the value is deleted afterwards.
class CommonDataFolderSetting {
public:
    explicit CommonDataFolderSetting(const std::wstring& folder);
    ~CommonDataFolderSetting();
    CommonDataFolderSetting(const CommonDataFolderSetting&) = delete;
    CommonDataFolderSetting& operator=(const CommonDataFolderSetting&) = delete;
};

// The legacy list of registered machines (32-bit view): "Skerrit\4.0\Machines" subkeys.
void AddLegacyMachine(const std::wstring& name);
void RemoveLegacyMachines();  // deletes the list key and everything below it

}  // namespace configtest
