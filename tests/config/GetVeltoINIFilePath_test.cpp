#include "velto/skstatic/GetVeltoINIFilePath.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestFolder.h"
#include "qv/vks/osdep/ReleaseAssert.h"
#include "tests/support/CommonDataFolderSetting.h"
#include "tests/support/ReleaseAssertLog.h"

using velto::skstatic::GetVeltoINIFilePath;
using configtest::TestFolder;
using configtest::WriteFileBytes;
using skbrow_test::CommonDataFolderSetting;
using skbrow_test::ReleaseAssertLog;

namespace {

std::string WindowsFolderFile()
{
    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows, n) + "\\velto.ini";
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

TEST(GetVeltoINIFilePath, CommonFolderWinsOnlyWhenTheFileIsThere)
{
    TestFolder folder;
    const std::string velto = folder.File("Velto");
    const std::string common = velto + "\\velto.ini";
    ASSERT_TRUE(CreateDirectoryA(velto.c_str(), nullptr));
    {
        CommonDataFolderSetting setting(Wide(folder.Path()));
        EXPECT_STREQ(GetVeltoINIFilePath().c_str(), WindowsFolderFile().c_str());  // no file yet

        ASSERT_TRUE(CreateDirectoryA(common.c_str(), nullptr));  // a folder of that name
        EXPECT_STREQ(GetVeltoINIFilePath().c_str(), WindowsFolderFile().c_str());
        ASSERT_TRUE(RemoveDirectoryA(common.c_str()));

        WriteFileBytes(common, "");
        EXPECT_STREQ(GetVeltoINIFilePath().c_str(), common.c_str());
    }
    {
        // A stored folder with a final "\" is joined without doubling it.
        CommonDataFolderSetting setting(Wide(folder.Path() + "\\"));
        EXPECT_STREQ(GetVeltoINIFilePath().c_str(), common.c_str());
    }
    {
        // A relative folder cannot be tested (IsFile refuses it): the Windows folder answers.
        CommonDataFolderSetting setting(L"relative\\folder");
        EXPECT_STREQ(GetVeltoINIFilePath().c_str(), WindowsFolderFile().c_str());
    }
}

TEST(GetVeltoINIFilePath, WhatItCatchesIsNotReported)
{
    ReleaseAssertLog logMode;
    // The log is opened by a first assertion and kept, wherever the common folder points later.
    // It may hold rows of earlier runs in the same prefix: only what this test adds counts.
    const std::wstring log = ReleaseAssertLog::Path();
    const std::size_t openedBefore = ReleaseAssertLog::Count("event log opened", log);
    qv::vks::osdep::ReleaseAssert("event log opened", "test", 1);
    ASSERT_EQ(ReleaseAssertLog::Count("event log opened", log), openedBefore + 1);
    const std::size_t rowsBefore = ReleaseAssertLog::Count("GetVeltoINIFilePath", log);

    // A relative common folder makes the file test raise.
    CommonDataFolderSetting setting(L"relative\\folder");
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(GetVeltoINIFilePath().c_str(), WindowsFolderFile().c_str());
    EXPECT_EQ(ReleaseAssertLog::Count("GetVeltoINIFilePath", log), rowsBefore);
}
