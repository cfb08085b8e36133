// Release assertions end to end: from the registry settings to the process's event log.
#include "qv/vks/osdep/ReleaseAssert.h"

#include "qv/vks/exception/ReportUnexpectedException.h"

#include "TestFiles.h"
#include "tests/support/CommonDataFolderSetting.h"
#include "tests/support/TestKey.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using qv::vks::osdep::ReleaseAssert;
using skbrow_test::CommonDataFolderSetting;
using skbrow_test::TestKey;

namespace {

// The whole channel. The process keeps one log, created at its first logged assertion, so one
// test drives every mode in turn.
TEST(ReleaseAssert, ModesFromTheRegistry)
{
    TestKey settings(HKEY_LOCAL_MACHINE, L"Common\\VKS Shared", 0, TestKey::Creation::onFirstWrite);
    testfiles::ScratchFolder folder(L"release-assert");
    const std::wstring common = folder / L"common";
    CommonDataFolderSetting commonFolder(common);
    const std::wstring logFolder = common + L"\\VKS\\Error Logs";
    const std::wstring log = logFolder + L"\\assert_tests.html";

    // No settings key: nothing at all happens (no folder, no file).
    ReleaseAssert("silent", "qv\\test", 1);
    EXPECT_FALSE(testfiles::Exists(common));

    // Unknown modes and mode 0 stay silent too.
    for (DWORD mode : {0u, 3u, 0xFFFFFFFFu}) {
        settings.SetDWORD(L"ShowReleaseAsserts", mode);
        ReleaseAssert("silent", "qv\\test", 2);
        EXPECT_FALSE(testfiles::Exists(common)) << mode;
    }

    // The message box returns (at once without a display) and logs nothing.
    settings.SetDWORD(L"ShowReleaseAsserts", 1);
    ReleaseAssert("boxed", "qv\\test", 3);
    EXPECT_FALSE(testfiles::Exists(common));

    // The event log: its size is taken at the first logged assertion.
    settings.SetDWORD(L"ShowReleaseAsserts", 2);
    settings.SetDWORD(L"ReleaseAssertLogFileSize", 512);
    ReleaseAssert("logged", "qv\\vks\\osdep\\Unit", 77);
    std::string file = testfiles::ReadAll(log);
    ASSERT_EQ(file.size(), 643u + 512 * 685);
    std::string row = file.substr(618, 685);
    EXPECT_EQ(row.substr(0, 42), "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>");
    EXPECT_EQ(row.substr(112, 6), "1000  ");
    EXPECT_EQ(row.substr(127, 18), "qv\\vks\\osdep\\Unit ");
    EXPECT_EQ(row.substr(404, 6), "77    ");
    EXPECT_EQ(row.substr(419, 7), "logged ");
    EXPECT_NE(row.substr(42, 48), std::string(48, ' '));  // the time

    // Assertions from many threads each land in a row of their own.
    settings.SetDWORD(L"ReleaseAssertLogFileSize", 3);  // no effect any more
    const int kThreads = 8;
    const int kEach = 50;
    std::vector<std::thread> threads;
    std::atomic<int> ready(0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ready] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();  // start together
            for (int i = 0; i < kEach; ++i)
                ReleaseAssert(("t" + std::to_string(t) + "-" + std::to_string(i)).c_str(), "m", 1);
        });
    for (std::thread& t : threads)
        t.join();
    file = testfiles::ReadAll(log);
    ASSERT_EQ(file.size(), 643u + 512 * 685);
    EXPECT_EQ(file.substr(0, 36), "<!--401       -->\n<!--401       -->\n");
    std::set<std::string> seen;
    for (int k = 2; k <= 401; ++k) {
        std::string d = file.substr(618 + 685 * (k - 1) + 419, 255);
        seen.insert(d.substr(0, d.find(' ')));
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(seen.count("t7-49"), 1u);

    // Unexpected exceptions report through the same channel, at their catch site.
    qv::vks::exception::ReportUnexpectedException(std::runtime_error("boom"), "qv\\test\\Catch", 12);
    file = testfiles::ReadAll(log);
    row = file.substr(618 + 685 * 401, 685);
    EXPECT_EQ(row.substr(0, 42), "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>");
    EXPECT_EQ(row.substr(127, 14), "qv\\test\\Catch ");
    EXPECT_EQ(row.substr(404, 6), "12    ");
    const std::string report = "\n        Unexpected std::exception caught \n        Description: boom\n";
    EXPECT_EQ(row.substr(419, report.size() + 1), report + " ");

    // Settings are read on every assertion: back to silent, nothing more is written.
    settings.SetDWORD(L"ShowReleaseAsserts", 0);
    ReleaseAssert("not logged", "m", 1);
    EXPECT_EQ(testfiles::ReadAll(log), file);
}

}  // namespace

namespace {

// Whether the file can be opened by someone who refuses to share write access.
bool OpenableDenyingWriters(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

TEST(ReleaseAssert, LibraryClosesItsLogWhenItUnloads)
{
    TestKey settings(HKEY_LOCAL_MACHINE, L"Common\\VKS Shared", 0, TestKey::Creation::onFirstWrite);
    testfiles::ScratchFolder folder(L"release-assert-unload");
    const std::wstring common = folder / L"common";
    CommonDataFolderSetting commonFolder(common);
    settings.SetDWORD(L"ShowReleaseAsserts", 2);
    settings.SetDWORD(L"ReleaseAssertLogFileSize", 4);
    const std::wstring log = common + L"\\VKS\\Error Logs\\assert_tests.html";

    HMODULE probe = LoadLibraryW(L"assert_probe.dll");
    ASSERT_NE(probe, nullptr);
    typedef void (*Probe)(const char*);
    const Probe assertIn =
        reinterpret_cast<Probe>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeReleaseAssert")));
    ASSERT_NE(assertIn, nullptr);
    assertIn("from the library");
    const std::string file = testfiles::ReadAll(log);
    ASSERT_EQ(file.size(), 643u + 4 * 685);
    EXPECT_EQ(file.substr(618 + 419, 17), "from the library ");
    EXPECT_FALSE(OpenableDenyingWriters(log));  // the library holds it open for writing

    FreeLibrary(probe);
    EXPECT_TRUE(OpenableDenyingWriters(log));
}

}  // namespace
