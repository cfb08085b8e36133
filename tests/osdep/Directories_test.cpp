// The product's well-known folders: registry first, then the shell's folders.
#include "qv/vks/osdep/GetCommonAppDataDirectory.h"
#include "qv/vks/osdep/GetQVSharedDir.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "tests/support/TestKey.h"

using qv::vks::StringBase;
using skbrow_test::TestKey;
namespace osdep = qv::vks::osdep;

namespace {

// The tests below all change this one key under HKEY_LOCAL_MACHINE, so each first brings it to the
// state it needs.
const wchar_t kInstaller[] = L"Common\\Installer";

std::wstring Text(const StringBase<>& s) { return std::wstring(s.c_str(), s.length()); }

// SHGFP_TYPE_CURRENT asks for the folder's present path rather than its default, so expectations
// hold on machines where it was moved.
std::wstring ShellFolder(int csidl)
{
    wchar_t buffer[MAX_PATH];
    EXPECT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)));
    return buffer;
}

}  // namespace

TEST(Directories, CommonAppDataComesFromTheRegistryAsStored)
{
    TestKey installer(HKEY_LOCAL_MACHINE, kInstaller);
    // The stored text comes back unchanged: a trailing backslash stays, and an empty string counts
    // as a setting, so it does not cause the fallback.
    for (const wchar_t* stored : {L"D:\\Shared Data\\", L"D:\\Data", L""}) {
        installer.SetString(L"QVPUBAPPDATADIR", stored);
        EXPECT_EQ(Text(osdep::GetCommonAppDataDirectory()), stored);
    }
    // Even a REG_EXPAND_SZ value is returned with its variable unexpanded.
    installer.SetString(L"QVPUBAPPDATADIR", L"%ProgramData%\\Q", REG_EXPAND_SZ);
    EXPECT_EQ(Text(osdep::GetCommonAppDataDirectory()), L"%ProgramData%\\Q");
}

TEST(Directories, CommonAppDataFallsBackToTheShellFolder)
{
    // The product subfolder is appended only to the shell's folder; a registry value is used
    // without it.
    const std::wstring expected = ShellFolder(CSIDL_COMMON_APPDATA) + L"\\Quorvane";
    TestKey::Remove(HKEY_LOCAL_MACHINE, kInstaller);
    EXPECT_EQ(Text(osdep::GetCommonAppDataDirectory()), expected);

    // A key without the value, or with a value of the wrong type, falls back the same way.
    TestKey installer(HKEY_LOCAL_MACHINE, kInstaller);
    EXPECT_EQ(Text(osdep::GetCommonAppDataDirectory()), expected);
    installer.SetDWORD(L"QVPUBAPPDATADIR", 1);
    EXPECT_EQ(Text(osdep::GetCommonAppDataDirectory()), expected);
}

TEST(Directories, SharedDirTriesBothValuesThenProgramFiles)
{
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES) + L"\\Quorvane\\Shared";
    TestKey::Remove(HKEY_LOCAL_MACHINE, kInstaller);
    EXPECT_EQ(Text(osdep::GetQVSharedDir()), programFiles);

    const struct {
        const wchar_t* sharedDir;  // QVSHAREDDIR64, null when absent
        const wchar_t* qvDir;      // QVDIR64, null when absent
        std::wstring expected;
    } cases[] = {
        {L"E:\\Shared64", L"E:\\Q64", L"E:\\Shared64"},
        {L"E:\\Shared64\\", nullptr, L"E:\\Shared64\\"},
        {nullptr, L"E:\\Q64", L"E:\\Q64\\Shared"},
        {nullptr, L"E:\\Q64\\", L"E:\\Q64\\Shared"},
        {nullptr, nullptr, programFiles},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected.begin(), c.expected.end()));
        // Constructed anew for each case, since the third expects QVSHAREDDIR64 to be absent after
        // the first two have set it.
        TestKey installer(HKEY_LOCAL_MACHINE, kInstaller);
        if (c.sharedDir)
            installer.SetString(L"QVSHAREDDIR64", c.sharedDir);
        if (c.qvDir)
            installer.SetString(L"QVDIR64", c.qvDir);
        EXPECT_EQ(Text(osdep::GetQVSharedDir()), c.expected);
    }

    // A value of the wrong type counts as absent.
    TestKey installer(HKEY_LOCAL_MACHINE, kInstaller);
    // The mistyped first value moves the search on to QVDIR64, not straight to Program Files.
    installer.SetDWORD(L"QVSHAREDDIR64", 1);
    installer.SetString(L"QVDIR64", L"E:\\Q64");
    EXPECT_EQ(Text(osdep::GetQVSharedDir()), L"E:\\Q64\\Shared");
}
