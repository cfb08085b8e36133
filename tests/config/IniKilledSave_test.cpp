// Saves killed from outside leave no temporary file, and a save never touches a temporary file
// that another program still has open.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "velto/skstatic/IniDocument.h"
#include "velto/skstatic/IniTemporaryFile.h"

using configtest::Exists;
using configtest::ReadFileBytes;
using configtest::TestFolder;
using configtest::WriteFileBytes;
using velto::skstatic::IniDocument;
using velto::skstatic::IniTemporaryFile;

namespace {

std::string HelperPath()
{
    char module[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string path(module, n);
    return path.substr(0, path.find_last_of('\\') + 1) + "config_ini_save_helper.exe";
}

std::vector<std::string> TemporaryFiles(const TestFolder& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(folder.File("ini$$*.TMP").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// A helper process in the given mode; signalled() waits until it has signalled its event once more.
class SaveHelper {
public:
    SaveHelper(const char* mode, const std::string& target)
    {
        static int serial = 0;
        const std::string eventName =
            "IniKilledSave." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++serial);
        event_ = CreateEventA(nullptr, FALSE, FALSE, eventName.c_str());
        std::string command = "\"" + HelperPath() + "\" " + mode + " \"" + target + "\" " + eventName;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        started_ =
            event_ && CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        process_ = started_ ? pi.hProcess : nullptr;
        if (started_)
            CloseHandle(pi.hThread);
    }
    ~SaveHelper()
    {
        Kill();
        if (process_)
            CloseHandle(process_);
        if (event_)
            CloseHandle(event_);
    }
    bool Started() const { return started_; }
    // True when the event came; false when the helper ended first or nothing came in 30 s.
    bool Signalled()
    {
        HANDLE both[2] = {event_, process_};
        return WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
    }
    void Kill()
    {
        if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 9);
            WaitForSingleObject(process_, INFINITE);
        }
    }

private:
    HANDLE event_ = nullptr;
    HANDLE process_ = nullptr;
    bool started_ = false;
};

void MakeOld(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= 2ull * IniTemporaryFile::kAbandonedAfterMs * 10000u;
    FILETIME old;
    old.dwLowDateTime = t.LowPart;
    old.dwHighDateTime = t.HighPart;
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);
}

}  // namespace

TEST(IniKilledSave, AKilledWriterLeavesNoTemporaryFile)
{
    TestFolder folder;
    const std::string target = folder.File("velto.ini");
    SaveHelper helper("hold", target);
    ASSERT_TRUE(helper.Started());
    ASSERT_TRUE(helper.Signalled());
    ASSERT_EQ(TemporaryFiles(folder), std::vector<std::string>{"ini$$0.TMP"});

    // While its writer lives, a save here leaves the file alone and takes the next name.
    IniDocument doc;
    ASSERT_TRUE(doc.SetValue("S", "k", "whole"));
    ASSERT_TRUE(doc.Save(target));
    EXPECT_TRUE(Exists(folder.File("ini$$0.TMP")));

    helper.Kill();
    EXPECT_EQ(TemporaryFiles(folder), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(target), "[S]\r\nk = whole\r\n");
}

TEST(IniKilledSave, SavesKilledAtRandomMomentsLeaveTheFileWholeAndNoTemporaryFile)
{
    TestFolder folder;
    const std::string target = folder.File("velto.ini");
    size_t leftInTheRenameWindow = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        SaveHelper helper("loop", target);
        ASSERT_TRUE(helper.Started());
        ASSERT_TRUE(helper.Signalled());  // one whole save done; the kill lands in a later one
        helper.Kill();
        IniDocument doc;
        ASSERT_TRUE(doc.Load(target));
        ASSERT_NE(doc.FindEntry("Registered Machines", "PC1999"), nullptr);
        // Only a kill between taking the deletion mark off and the rename (two system calls) can
        // leave a file: closed, so that a later save removes it once it is old.
        for (const std::string& name : TemporaryFiles(folder)) {
            ++leftInTheRenameWindow;
            MakeOld(folder.File(name));
        }
        ASSERT_TRUE(doc.Save(target));
        EXPECT_EQ(TemporaryFiles(folder), std::vector<std::string>{});
    }
    std::printf("temporary files left in the rename window: %u of 12 kills\n",
                static_cast<unsigned>(leftInTheRenameWindow));
}

TEST(IniKilledSave, OnlyOldClosedTemporaryFilesAreRemoved)
{
    TestFolder folder;
    const std::string target = folder.File("velto.ini");
    WriteFileBytes(folder.File("ini$$0.TMP"), "fresh");  // may be between its writer's close and rename
    WriteFileBytes(folder.File("ini$$1.TMP"), "old, open");
    WriteFileBytes(folder.File("ini$$2.TMP"), "old, closed");
    MakeOld(folder.File("ini$$1.TMP"));
    MakeOld(folder.File("ini$$2.TMP"));
    HANDLE writer = CreateFileA(folder.File("ini$$1.TMP").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);

    IniDocument doc;
    ASSERT_TRUE(doc.SetValue("S", "k", "v"));
    ASSERT_TRUE(doc.Save(target));  // through ini$$2.TMP, freed and reused
    CloseHandle(writer);
    EXPECT_EQ(ReadFileBytes(folder.File("ini$$0.TMP")), "fresh");
    EXPECT_EQ(ReadFileBytes(folder.File("ini$$1.TMP")), "old, open");
    EXPECT_FALSE(Exists(folder.File("ini$$2.TMP")));
    EXPECT_EQ(ReadFileBytes(target), "[S]\r\nk = v\r\n");
}
