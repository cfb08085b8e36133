// The registered-machine stores of one test: the file below a common data folder of the test's own
// (or, with no file there, the Windows folder's "velto.ini") and the legacy registry list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "tests/support/CommonDataFolderSetting.h"
#include "tests/support/TestKey.h"

namespace configtest {

class RegisteredMachinesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes "Velto\velto.ini" below the test's common folder, so that it is the file store.
    void UseCommonFile(const std::string& content = "");
    // The file store's path as the operations find it.
    std::string StorePath() const;
    std::string StoreBytes() const { return ReadFileBytes(StorePath()); }
    // A machine of the legacy registry list: a subkey of "Skerrit\4.0\Machines" (32-bit view).
    void AddLegacyMachine(const std::wstring& name) { legacyMachines_.CreateSubKey(name); }

    TestFolder folder_;
    std::unique_ptr<skbrow_test::CommonDataFolderSetting> setting_;
    // The list key: made by the first AddLegacyMachine, removed before and after the test.
    skbrow_test::TestKey legacyMachines_{HKEY_LOCAL_MACHINE, L"Skerrit\\4.0\\Machines", KEY_WOW64_32KEY,
                                         skbrow_test::TestKey::Creation::onFirstWrite};
};

// A StringVector's content as std::wstring, for comparisons.
template <class Vector>
std::vector<std::wstring> Names(const Vector& v)
{
    std::vector<std::wstring> names;
    for (const auto& s : v)
        names.push_back(std::wstring(s.c_str(), s.length()));
    return names;
}

}  // namespace configtest
