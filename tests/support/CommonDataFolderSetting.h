// The product's common data folder for the length of a test: the value "QVPUBAPPDATADIR" of
// HKEY_LOCAL_MACHINE "Software\Quorvane\Common\Installer". The key is removed at the end.
#pragma once

#include <string>

#include "tests/support/TestKey.h"

namespace skbrow_test {

class CommonDataFolderSetting {
public:
    explicit CommonDataFolderSetting(const std::wstring& folder);
    CommonDataFolderSetting(const CommonDataFolderSetting&) = delete;
    CommonDataFolderSetting& operator=(const CommonDataFolderSetting&) = delete;

    // Stores another folder (REG_SZ).
    void Set(const std::wstring& folder);

private:
    TestKey installer_;
};

}  // namespace skbrow_test
