// skbrow.dll's four registered-machine exports, found by their undecorated names.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RegisteredMachinesFixture.h"
#include "tests/support/ReleaseAssertLog.h"
#include "qv/vks/Vector.h"

using configtest::Names;
using configtest::RegisteredMachinesTest;
typedef std::vector<std::wstring> List;

namespace {

// These signatures must be kept equal to the DLL's by hand: GetProcAddress gives an untyped
// address, so a mismatch still compiles and goes wrong only at the call.
typedef bool (*NameTest)(const wchar_t*);
typedef void (*NameAction)(const wchar_t*);
typedef void (*Listing)(qv::vks::StringVector&);

// Gives null for a name the DLL does not export, which SetUp turns into a failure. The step
// through void* keeps compilers from warning about a cast between unrelated function types.
template <class F>
F Export(HMODULE dll, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// The running program's folder with its final backslash, so a file name can be appended directly:
// "C:\t\x.exe" gives "C:\t\".
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.rfind(L'\\') + 1);
}

// Loads the DLL anew for each test, after the base fixture is set up, and releases it before the
// base is torn down.
class DllTest : public RegisteredMachinesTest {
protected:
    void SetUp() override
    {
        RegisteredMachinesTest::SetUp();
        dll_ = LoadLibraryW(L"skbrow.dll");
        ASSERT_NE(dll_, nullptr) << GetLastError();
        reg_ = Export<NameTest>(dll_, "ZRP_RegisterBrowserMachine");
        unreg_ = Export<NameAction>(dll_, "ZRP_UnregisterBrowserMachine");
        list_ = Export<Listing>(dll_, "ZRP_GetBrowserMachines");
        test_ = Export<NameTest>(dll_, "ZRP_IsRegisteredMachine");
        ASSERT_TRUE(reg_ && unreg_ && list_ && test_);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the DLL may not have
        // been loaded.
        if (dll_)
            FreeLibrary(dll_);
        RegisteredMachinesTest::TearDown();
    }
    List Listed()
    {
        qv::vks::StringVector out;
        list_(out);
        return Names(out);
    }

    // The pointers below are valid only while this handle is held.
    HMODULE dll_ = nullptr;
    NameTest reg_ = nullptr;
    NameAction unreg_ = nullptr;
    Listing list_ = nullptr;
    NameTest test_ = nullptr;
};

}  // namespace

TEST_F(DllTest, ExportsRegisterTestListAndUnregister)
{
    UseCommonFile();
    AddLegacyMachine(L"OLD");
    EXPECT_TRUE(reg_(L"NEW"));
    // Written as it stands, this name would end its line and open a [velto] section in the file;
    // it must be refused, and the byte check below shows that nothing of it was stored.
    EXPECT_FALSE(reg_(L"bad\r\n[velto]"));
    EXPECT_FALSE(reg_(nullptr));
    EXPECT_TRUE(test_(L"new"));
    EXPECT_TRUE(test_(L"OLD"));
    EXPECT_FALSE(test_(nullptr));
    // OLD is known to the test export but is absent here: registering NEW does not copy legacy
    // machines into the file.
    EXPECT_EQ(StoreBytes(), "[Registered Machines]\r\nNEW = True\r\n");

    // The list's storage and strings come from the DLL and are released here.
    qv::vks::StringVector out;
    // An entry already in the caller's vector must be gone afterwards: the listing replaces the
    // content and does not append.
    out.push_back(qv::vks::StringBase<>(L"stale"));
    list_(out);
    EXPECT_EQ(Names(out), (List{L"OLD", L"NEW"}));

    unreg_(L"NEW");
    // Unregistering must reach the legacy machine too, or OLD would still be listed below.
    unreg_(L"OLD");
    unreg_(nullptr);
    EXPECT_EQ(Listed(), List{});
    EXPECT_FALSE(test_(L"NEW"));
}

TEST_F(DllTest, ProcessesRegisteringAtOnceLoseNothing)
{
    UseCommonFile();
    const int processes = 3, perProcess = 10;
    const std::wstring helper = ProgramFolder() + L"config_register_helper.exe";
    std::vector<PROCESS_INFORMATION> running;
    for (int p = 0; p < processes; ++p) {
        // The helper gets a name prefix and a count: "P0M 10" stands for P0M0 to P0M9, so no two
        // processes share a name. CreateProcessW may write to its command line, hence the
        // modifiable string.
        std::wstring command = L"\"" + helper + L"\" P" + std::to_wstring(p) + L"M " + std::to_wstring(perProcess);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessW(helper.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            << GetLastError();
        CloseHandle(pi.hThread);
        running.push_back(pi);
    }
    for (PROCESS_INFORMATION& pi : running) {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
        // Starts as a value other than 0, so a failed query cannot pass for success.
        DWORD code = 99;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(pi.hProcess);
    }
    const List listed = Listed();
    // 3 processes with 10 names each make 30. This total and the count of one for each name
    // together rule out lost, doubled and foreign entries.
    EXPECT_EQ(listed.size(), static_cast<size_t>(processes * perProcess));
    for (int p = 0; p < processes; ++p)
        for (int i = 0; i < perProcess; ++i) {
            const std::wstring name = L"P" + std::to_wstring(p) + L"M" + std::to_wstring(i);
            EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << std::string(name.begin(), name.end());
        }
}

// A store that cannot be written: false, the system's reason as the thread's last error, and an
// event-log row naming the file and the reason.
TEST_F(DllTest, RegisteringWhereTheFileCannotBeWrittenSaysWhy)
{
    struct Case {
        const char* what;
        bool folder;  // the Windows folder's velto.ini is a folder; else the store is held open unshared
        DWORD reason;
        // The reason as an HRESULT, 0x80070000 plus the Win32 code: access denied is 5, and
        // sharing violation is 32, which is 0x20.
        const char* code;
    };
    for (const Case& c : {Case{"folder of that name", true, ERROR_ACCESS_DENIED, "(0x80070005)"},
                          Case{"held open without sharing", false, ERROR_SHARING_VIOLATION, "(0x80070020)"}}) {
        SCOPED_TRACE(c.what);
        skbrow_test::ReleaseAssertLog log;
        std::string store;
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.folder) {
            store = StorePath();
            ASSERT_TRUE(CreateDirectoryA(store.c_str(), nullptr)) << GetLastError();
        } else {
            UseCommonFile("[Registered Machines]\r\n");
            // Asked for after UseCommonFile, since the common file changes which path is the
            // store.
            store = StorePath();
            holder = CreateFileA(store.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE) << GetLastError();
        }
        const std::string reported = "velto.ini could not be written: " + store + ": ";
        // Rows of earlier runs may still be in the log, so only the increase counts.
        const std::size_t before = log.Count(reported);
        const std::size_t beforeCode = log.Count(c.code);
        // Cleared so that the code checked below can only come from the export, and read right
        // after the call, before the log is searched.
        SetLastError(0);
        EXPECT_FALSE(reg_(L"NEW"));
        EXPECT_EQ(GetLastError(), c.reason);
        EXPECT_EQ(log.Count(reported), before + 1);
        EXPECT_EQ(log.Count(c.code), beforeCode + 1);
        if (c.folder) {
            RemoveDirectoryA(store.c_str());
        } else {
            // Closed before the deletion, which a handle without sharing would block; each case
            // removes its store so the next one starts without it.
            CloseHandle(holder);
            DeleteFileA(store.c_str());
        }
    }
}
