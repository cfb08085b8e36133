/*
 * Gives a test its own common data folder and deletes "velto.ini" from the real Windows folder
 * before and after, so each test starts without a file store. StorePath asks the product's own
 * path lookup, so it follows whichever file is in use at that moment.
 */
#include "RegisteredMachinesFixture.h"

#include <windows.h>

#include "velto/skstatic/GetVeltoINIFilePath.h"

namespace configtest {

namespace {

std::string WindowsFolderFile()
{
    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows, n) + "\\velto.ini";
}

}  // namespace

void RegisteredMachinesTest::SetUp()
{
    setting_.reset(
        new skbrow_test::CommonDataFolderSetting(std::wstring(folder_.Path().begin(), folder_.Path().end())));
    DeleteFileA(WindowsFolderFile().c_str());
}

void RegisteredMachinesTest::TearDown()
{
    DeleteFileA(WindowsFolderFile().c_str());
    setting_.reset();
}

void RegisteredMachinesTest::UseCommonFile(const std::string& content)
{
    CreateDirectoryA(folder_.File("Velto").c_str(), nullptr);
    WriteFileBytes(folder_.File("Velto\\velto.ini"), content);
    // Stops a test whose operations would work on another file.
    ASSERT_EQ(StorePath(), folder_.File("Velto\\velto.ini"));
}

std::string RegisteredMachinesTest::StorePath() const
{
    const qv::vks::NarrowString path = velto::skstatic::GetVeltoINIFilePath();
    return std::string(path.c_str(), path.length());
}

}  // namespace configtest
