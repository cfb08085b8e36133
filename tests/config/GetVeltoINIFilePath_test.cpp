#include "velto/skstatic/GetVeltoINIFilePath.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestFolder.h"
#include "TestRegistry.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/ReleaseAssert.h"
#include "qv/vks/osdep/ReleaseAssertReport.h"

using velto::skstatic::GetVeltoINIFilePath;
using configtest::CommonDataFolderSetting;
using configtest::TestFolder;
using configtest::WriteFileBytes;

namespace {

std::string WindowsFolderFile()
{
    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows, n) + "\\velto.ini";
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Release assertions go to the internal event log while the object lives.
class EventLogMode {
public:
    EventLogMode()
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            const DWORD mode = 2;
            RegSetValueExW(key, L"ShowReleaseAsserts", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), 4);
            RegCloseKey(key);
        }
    }
    ~EventLogMode() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey); }
    EventLogMode(const EventLogMode&) = delete;
    EventLogMode& operator=(const EventLogMode&) = delete;

private:
    static constexpr const wchar_t* kKey = L"Software\\Quorvane\\Common\\VKS Shared";
};

// The event log this program writes while no common data folder is set.
std::string EventLogPath()
{
    wchar_t program[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    const qv::vks::StringBase<> path = qv::vks::osdep::GetInternalEventLogPath(qv::vks::StringBase<>(program, n));
    return std::string(path.c_str(), path.c_str() + path.length());
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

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
    EventLogMode logMode;
    // The log is opened by a first assertion and kept, wherever the common folder points later.
    // It may hold rows of earlier runs in the same prefix: only what this test adds counts.
    const std::string log = EventLogPath();
    const std::size_t openedBefore = Occurrences(configtest::ReadFileBytes(log), "event log opened");
    qv::vks::osdep::ReleaseAssert("event log opened", "test", 1);
    ASSERT_EQ(Occurrences(configtest::ReadFileBytes(log), "event log opened"), openedBefore + 1);
    const std::size_t rowsBefore = Occurrences(configtest::ReadFileBytes(log), "GetVeltoINIFilePath");

    // A relative common folder makes the file test raise.
    CommonDataFolderSetting setting(L"relative\\folder");
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(GetVeltoINIFilePath().c_str(), WindowsFolderFile().c_str());
    EXPECT_EQ(Occurrences(configtest::ReadFileBytes(log), "GetVeltoINIFilePath"), rowsBefore);
}
