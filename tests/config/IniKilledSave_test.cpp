// Saves killed from outside leave no temporary file, and a save never touches a temporary file
// that another program still has open.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <random>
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

// A helper process in the given mode; Signalled() waits until it has signalled its event once more.
class SaveHelper {
public:
    SaveHelper(const char* mode, const std::string& target, const char* extra = nullptr)
    {
        static int serial = 0;
        const std::string eventName =
            "IniKilledSave." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++serial);
        event_ = CreateEventA(nullptr, FALSE, FALSE, eventName.c_str());
        std::string command = "\"" + HelperPath() + "\" " + mode + " \"" + target + "\" " + eventName;
        if (extra)
            command += std::string(" ") + extra;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        // Wine now and then fails a process start under load with an internal error; try again.
        for (int attempt = 0; event_ && !started_ && attempt < 3; ++attempt) {
            started_ = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
            startError_ = started_ ? 0 : GetLastError();
            if (startError_ != ERROR_INTERNAL_ERROR)
                break;
        }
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
    DWORD StartError() const { return startError_; }
    // True when the event came; false when the helper ended first or nothing came in 30 s.
    bool Signalled()
    {
        HANDLE both[2] = {event_, process_};
        return WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
    }
    // The exit code of a helper that ended, or STILL_ACTIVE.
    DWORD ExitCode() const
    {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_, &code);
        return code;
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
    DWORD startError_ = 0;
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

// Savers that each load the file and save it in a loop are killed at random moments, a batch at a
// time, while the others of their batch keep saving the same file. What a kill leaves, the next
// save removes.
TEST(IniKilledSave, SavesKilledAtRandomMomentsLeaveTheFileWholeAndNoTemporaryFile)
{
    const int kBatches = 5;
    const int kSaversPerBatch = 20;
    const int kMaxKillDelayMs = 20;
    TestFolder folder;
    const std::string target = folder.File("velto.ini");
    IniDocument expected;
    for (int i = 0; i < 500; ++i)  // large enough that kills land inside writes too
        ASSERT_TRUE(expected.SetValue("Registered Machines", "PC" + std::to_string(i), std::string(60, 'x')));
    ASSERT_TRUE(expected.Save(target));

    const unsigned seed = std::random_device()();
    std::printf("kill delays from seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, kMaxKillDelayMs);
    for (int batch = 0; batch < kBatches; ++batch) {
        std::vector<std::unique_ptr<SaveHelper>> savers;
        for (int i = 0; i < kSaversPerBatch; ++i) {
            savers.emplace_back(new SaveHelper("loop", target));
            ASSERT_TRUE(savers.back()->Started()) << "error " << savers.back()->StartError();
        }
        // Each dies a random moment after a whole save of its own, somewhere in a later one.
        for (std::unique_ptr<SaveHelper>& saver : savers) {
            ASSERT_TRUE(saver->Signalled()) << "exit code " << saver->ExitCode();
            Sleep(static_cast<DWORD>(delayMs(random)));
            saver->Kill();
        }
    }
    std::printf("temporary files left by %d kills: %u\n", kBatches * kSaversPerBatch,
                static_cast<unsigned>(TemporaryFiles(folder).size()));

    IniDocument doc;
    ASSERT_TRUE(doc.Load(target));
    EXPECT_EQ(doc.Write(), expected.Write());
    ASSERT_TRUE(doc.Save(target));
    EXPECT_EQ(TemporaryFiles(folder), std::vector<std::string>{});
    ASSERT_TRUE(doc.Load(target));
    EXPECT_EQ(doc.Write(), expected.Write());
}

// A save removes every temporary file that nobody has open and that is empty or has not been
// written for a while, whichever name it takes itself; a file that a live process holds is never
// touched.
TEST(IniKilledSave, ASaveSweepsAbandonedTemporaryFilesButNoneHeldOpen)
{
    TestFolder folder;
    const std::string target = folder.File("velto.ini");
    SaveHelper writer("hold", target);  // ini$$0.TMP, a save of ours at work
    ASSERT_TRUE(writer.Started());
    ASSERT_TRUE(writer.Signalled());
    const struct {
        const char* name;
        const char* heldBy;  // helper "open" sharing; nullptr for a closed file
        bool empty;
        bool old;
        bool swept;
    } cases[] = {
        {"ini$$0.TMP", nullptr, false, true, false},  // held by the writer above
        {"ini$$1.TMP", "none", false, true, false},
        {"ini$$2.TMP", "all", false, true, false},
        {"ini$$3.TMP", "none", true, false, false},
        {"ini$$5.TMP", nullptr, false, false, false},  // may be between its writer's close and rename
        {"ini$$6.TMP", nullptr, false, true, true},
        {"ini$$7.TMP", nullptr, true, false, true},  // its writer died before writing
        {"ini$$999.TMP", nullptr, false, true, true},
        {"ini$$05.TMP", nullptr, false, true, false},  // names no save takes
        {"ini$$1000.TMP", nullptr, true, true, false},
    };
    std::vector<std::unique_ptr<SaveHelper>> holders;
    for (const auto& c : cases) {
        const std::string path = folder.File(c.name);
        if (!Exists(path))
            WriteFileBytes(path, c.empty ? "" : c.name);
        if (c.old)
            MakeOld(path);
        if (c.heldBy) {
            holders.emplace_back(new SaveHelper("open", path, c.heldBy));
            ASSERT_TRUE(holders.back()->Started()) << c.name << " error " << holders.back()->StartError();
            ASSERT_TRUE(holders.back()->Signalled()) << c.name;
        }
    }

    IniDocument doc;
    ASSERT_TRUE(doc.SetValue("S", "k", "v"));
    ASSERT_TRUE(doc.Save(target));  // through ini$$4.TMP
    for (const auto& c : cases)
        EXPECT_EQ(Exists(folder.File(c.name)), !c.swept) << c.name;
    EXPECT_FALSE(Exists(folder.File("ini$$4.TMP")));
    EXPECT_EQ(ReadFileBytes(target), "[S]\r\nk = v\r\n");
    holders.clear();
    for (const auto& c : cases) {
        if (!c.swept && std::string(c.name) != "ini$$0.TMP") {
            EXPECT_EQ(ReadFileBytes(folder.File(c.name)), c.empty ? "" : c.name) << c.name;
        }
    }

    // The replaced target carries the time of its save, not the dating back of the gap before it.
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &data));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    EXPECT_LT(ticks(now) - ticks(data.ftLastWriteTime), IniTemporaryFile::kAbandonedAfterMs * 10000ull / 2);
}
