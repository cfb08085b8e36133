// What a release assertion reports and where: settings, message-box text, the log's path.
#include "qv/vks/osdep/ReleaseAssertReport.h"

#include "TestFiles.h"
#include "tests/support/CommonDataFolderSetting.h"
#include "tests/support/TestKey.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace qv::vks::osdep;
using qv::vks::StringBase;
using skbrow_test::CommonDataFolderSetting;
using skbrow_test::TestKey;

namespace {

// Checks the parts of a release assertion's report one by one, without raising an assertion: the
// registry settings, the message text, the log's file name and its full path. The settings are
// read afresh at each call, so the first test writes a value and sees its effect at once, and its
// steps build on the values left by the steps before. The path test also touches the disk, since
// asking for the path creates the folder.
TEST(ReleaseAssertSettings, DefaultsAndRegistryValues)
{
    // No value has been written when the first read runs, so it shows the defaults: mode 0 and a
    // log size of 1000.
    TestKey settings(HKEY_LOCAL_MACHINE, L"Common\\VKS Shared", 0, TestKey::Creation::onFirstWrite);
    ReleaseAssertSettings s = ReadReleaseAssertSettings();
    EXPECT_EQ(s.mode, 0u);
    EXPECT_EQ(s.logSize, 1000u);

    settings.SetDWORD(L"ReleaseAssertLogFileSize", 7);
    EXPECT_EQ(ReadReleaseAssertSettings().logSize, 1000u);  // read only for the log mode
    // Mode 2 is the log mode: the size 7 written above now counts without being written again.
    settings.SetDWORD(L"ShowReleaseAsserts", 2);
    s = ReadReleaseAssertSettings();
    EXPECT_EQ(s.mode, 2u);
    EXPECT_EQ(s.logSize, 7u);

    // Values of the wrong type leave the defaults.
    settings.SetRaw(L"ReleaseAssertLogFileSize", REG_SZ, L"5", 4);
    // The mode is still 2 here, so the size is looked up and turned down for its type, not
    // skipped.
    EXPECT_EQ(ReadReleaseAssertSettings().logSize, 1000u);
    // These four bytes are what a DWORD of 2 looks like in memory, so the type alone makes the
    // reader refuse them.
    settings.SetRaw(L"ShowReleaseAsserts", REG_BINARY, "\x02\0\0\0", 4);
    EXPECT_EQ(ReadReleaseAssertSettings().mode, 0u);
}

TEST(ReleaseAssertMessage, Text)
{
    EXPECT_EQ(
        FormatReleaseAssertMessage("C:\\Apps\\view.exe", "lost the socket", "qv\\veltoXT\\compat\\ClientSocket", 512),
        "An unexpected condition occurred. Contact Quorvane with this information.\n"
        "    Module: C:\\Apps\\view.exe:\n"
        "    File: qv\\veltoXT\\compat\\ClientSocket\n"
        "    Line: 512\n"
        "\n"
        "    Message: lost the socket\n");
    // Null pointers must come out as the text "(null)" instead of being read.
    const std::string nulls = FormatReleaseAssertMessage("<unknown>", nullptr, nullptr, 0);
    EXPECT_NE(nulls.find("Module: <unknown>:\n    File: (null)\n    Line: 0\n\n    Message: (null)\n"),
              std::string::npos);
    // A long message is cut so that the text and its terminator fit 1000 bytes.
    const std::string longMessage(2000, 'x');
    // 999 characters and the terminator make 1000 bytes. The cut falls inside the message, so the
    // text ends in x and the closing newline is lost.
    const std::string cut = FormatReleaseAssertMessage("p", longMessage.c_str(), "f", 1);
    EXPECT_EQ(cut.size(), 999u);
    EXPECT_EQ(cut.substr(cut.size() - 10), std::string(10, 'x'));
}

TEST(InternalEventLogFileName, IsTheProgramNameBeforeItsFirstDot)
{
    struct Case {
        const wchar_t* program;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\Apps\\view.main.exe", L"view.html"},
        {L"C:\\Apps\\tool", L"tool.html"},
        {L"C:\\Apps.d\\tool", L"tool.html"},  // only the file name counts
        {L"plain.exe", L"plain.html"},
        {L"\\\\srv\\share\\x.y.z", L"x.html"},
    };
    for (const Case& c : cases) {
        const StringBase<> name = InternalEventLogFileName(StringBase<>(c.program));
        EXPECT_EQ(std::wstring(name.c_str(), name.length()), c.name);
    }
}

TEST(InternalEventLogPath, IsBelowTheCommonDataFolderWhichIsCreated)
{
    testfiles::ScratchFolder folder(L"eventlog-path");
    // Nothing has created this folder yet, so the call has to make it as well as the two levels
    // below it.
    const std::wstring common = folder / L"common data";
    CommonDataFolderSetting commonFolder(common);
    const StringBase<> path = GetInternalEventLogPath(StringBase<>(L"C:\\Apps\\view.main.exe"));
    EXPECT_EQ(std::wstring(path.c_str(), path.length()), common + L"\\VKS\\Error Logs\\view.html");
    const DWORD attributes = GetFileAttributesW((common + L"\\VKS\\Error Logs").c_str());
    // This has to stop the test: INVALID_FILE_ATTRIBUTES has all bits set, so the directory check
    // below would pass for a missing folder.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    // An existing folder is fine.
    EXPECT_FALSE(GetInternalEventLogPath(StringBase<>(L"a.exe")).empty());

    // A file where the folder should be abandons the logging.
    commonFolder.Set(folder / L"blocked");
    // The file takes the common folder's own path, so no folder can be made below it and the
    // returned path is empty.
    testfiles::WriteAll(folder / L"blocked", "a file, not a folder");
    EXPECT_TRUE(GetInternalEventLogPath(StringBase<>(L"a.exe")).empty());
}

}  // namespace
