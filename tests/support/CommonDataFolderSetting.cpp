/*
 * Holds one scratch registry key and writes the folder into it, at construction and again on each
 * Set.
 */
#include "tests/support/CommonDataFolderSetting.h"

namespace skbrow_test {

CommonDataFolderSetting::CommonDataFolderSetting(const std::wstring& folder)
    : installer_(HKEY_LOCAL_MACHINE, L"Common\\Installer")
{
    Set(folder);
}

void CommonDataFolderSetting::Set(const std::wstring& folder) { installer_.SetString(L"QVPUBAPPDATADIR", folder); }

}  // namespace skbrow_test
