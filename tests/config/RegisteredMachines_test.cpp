/*
 * Checks the exports that register, test, list and unregister machine names against the two stores
 * the fixture prepares: an INI file and the legacy registry list. Each test fills the stores,
 * calls the exports, then compares their answers and, for most cases, the file's raw bytes, so an
 * unwanted rewrite shows even when the answers are right. Names put into the registry directly,
 * and not through the exports, tell the stores apart.
 */
#include "qv/veltoXT/machineDiscovery/RegisteredMachines.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "RegisteredMachinesFixture.h"

using namespace qv::veltoXT::machineDiscovery;
using configtest::Names;
using configtest::ReadFileBytes;
using configtest::RegisteredMachinesTest;
using configtest::WriteFileBytes;
typedef std::vector<std::wstring> List;

namespace {

// Starts from an empty vector on each call, so the result holds only what this listing produced,
// in the order the export gave it.
List Listing()
{
    qv::vks::StringVector out;
    ZRP_GetBrowserMachines(out);
    return Names(out);
}

// Opens the key in the 32-bit view, where the fixture creates the list; the default view of a
// 64-bit process would look elsewhere. A relative name with a backslash reaches a nested key, and
// a failure of any kind counts as absent.
bool LegacyKeyExists(const std::wstring& relative)
{
    HKEY key = nullptr;
    const std::wstring path = L"Software\\Quorvane\\Skerrit\\4.0\\Machines\\" + relative;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

TEST_F(RegisteredMachinesTest, RegisteringTwiceKeepsOneKey)
{
    UseCommonFile("; installer settings\r\n[velto]\r\nlegacy = True\r\n");
    EXPECT_TRUE(ZRP_RegisterBrowserMachine(L"PC1"));
    EXPECT_TRUE(ZRP_RegisterBrowserMachine(L"pc1"));
    EXPECT_TRUE(ZRP_RegisterBrowserMachine(L"PC2"));
    // The leading comment line is gone and a blank line separates the new section: registering
    // rewrites the file instead of appending to it. "pc1" matches "PC1" without regard to case, so
    // it adds no key and the first spelling stays.
    EXPECT_EQ(StoreBytes(), "[velto]\r\nlegacy = True\r\n\r\n[Registered Machines]\r\nPC1 = True\r\nPC2 = True\r\n");
    EXPECT_TRUE(ZRP_IsRegisteredMachine(L"Pc1"));
    EXPECT_FALSE(ZRP_IsRegisteredMachine(L"PC3"));
    EXPECT_EQ(Listing(), (List{L"PC1", L"PC2"}));
}

TEST_F(RegisteredMachinesTest, WithoutAFileTheFirstRegistrationCreatesItInTheWindowsFolder)
{
    EXPECT_EQ(Listing(), List{});
    EXPECT_FALSE(ZRP_IsRegisteredMachine(L"PC1"));
    ZRP_UnregisterBrowserMachine(L"PC1");
    EXPECT_EQ(StoreBytes(), "<missing>");  // nothing to remove: nothing written

    EXPECT_TRUE(ZRP_RegisterBrowserMachine(L"PC1"));
    char windows[MAX_PATH];
    // The returned length leaves out the terminating null, so it serves directly as the string's
    // length below.
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_EQ(StorePath(), std::string(windows, n) + "\\velto.ini");
    EXPECT_EQ(StoreBytes(), "[Registered Machines]\r\nPC1 = True\r\n");
    EXPECT_EQ(Listing(), List{L"PC1"});
}

TEST_F(RegisteredMachinesTest, BothStoresRegistryFirst)
{
    UseCommonFile();
    ASSERT_TRUE(ZRP_RegisterBrowserMachine(L"Both"));
    ASSERT_TRUE(ZRP_RegisterBrowserMachine(L"F1"));
    AddLegacyMachine(L"Both");
    AddLegacyMachine(L"R1");
    // Taken after the registry names are in place, so the later comparison covers only what
    // registering "R1" does to the file.
    const std::string file = StoreBytes();

    // The two lists are joined, not merged: "Both" appears once for each store that holds it.
    EXPECT_EQ(Listing(), (List{L"Both", L"R1", L"Both", L"F1"}));

    // Held only by the registry: found, and registering copies nothing into the file.
    EXPECT_TRUE(ZRP_IsRegisteredMachine(L"r1"));
    EXPECT_TRUE(ZRP_RegisterBrowserMachine(L"R1"));
    EXPECT_EQ(StoreBytes(), file);

    // Unregistering takes a name out of both stores.
    ZRP_UnregisterBrowserMachine(L"Both");
    EXPECT_FALSE(ZRP_IsRegisteredMachine(L"Both"));
    EXPECT_FALSE(LegacyKeyExists(L"Both"));
    EXPECT_EQ(Listing(), (List{L"R1", L"F1"}));
    ZRP_UnregisterBrowserMachine(L"R1");
    EXPECT_EQ(Listing(), List{L"F1"});

    // A name registered nowhere changes nothing.
    const std::string before = StoreBytes();
    ZRP_UnregisterBrowserMachine(L"Nowhere");
    EXPECT_EQ(StoreBytes(), before);
    EXPECT_EQ(Listing(), List{L"F1"});
}

// Each listing sees the file as it is now: a hand edit of the same size made to look old, and a
// registration, right after listings that may have come from memory.
TEST_F(RegisteredMachinesTest, EachListingSeesTheFileAsItIsNow)
{
    const uint64_t old = configtest::FileTimeNow() - 60 * configtest::kTicksPerMinute;
    UseCommonFile("[Registered Machines]\r\nAAAA = True\r\n");
    configtest::SetLastWriteTime(StorePath(), old);
    EXPECT_EQ(Listing(), (List{L"AAAA"}));
    EXPECT_EQ(Listing(), (List{L"AAAA"}));
    WriteFileBytes(StorePath(), "[Registered Machines]\r\nBBBB = True\r\n");
    // The stamp moves from 60 to 59 minutes ago and the size stays the same, so a remembered
    // listing can be told stale only by the changed time or by the content, not by size or a
    // recent write.
    configtest::SetLastWriteTime(StorePath(), old + configtest::kTicksPerMinute);
    EXPECT_EQ(Listing(), (List{L"BBBB"}));
    EXPECT_TRUE(ZRP_IsRegisteredMachine(L"BBBB"));
    EXPECT_FALSE(ZRP_IsRegisteredMachine(L"AAAA"));
    ASSERT_TRUE(ZRP_RegisterBrowserMachine(L"CCCC"));
    // "BBBB" must survive the registration, which shows that the change was made to the edited
    // file and not to remembered content.
    EXPECT_EQ(Listing(), (List{L"BBBB", L"CCCC"}));
}

TEST_F(RegisteredMachinesTest, ListingReleasesOldContentAndReadsHandWrittenKeys)
{
    UseCommonFile("[registered machines]\r\n  Hand = 1\r\nWritten=\r\n\r\n[Other]\r\nNot = True\r\n"
                  "[REGISTERED MACHINES]\r\nLate = x\r\n");
    qv::vks::StringVector out;
    out.push_back(qv::vks::StringBase<>(L"stale"));
    ZRP_GetBrowserMachines(out);
    // Section names match in any letter case and both matching sections count. The value's text
    // does not matter ("1" and "x" both list), but the empty value of "Written" keeps it out, and
    // "Not" belongs to another section. The "stale" element put in beforehand must be gone.
    EXPECT_EQ(Names(out), (List{L"Hand", L"Late"}));
}

TEST_F(RegisteredMachinesTest, NamesTheStoresCannotHoldAreNoMachineNames)
{
    UseCommonFile("[Registered Machines]\r\nPC = True\r\n");
    AddLegacyMachine(L"a\\b");  // key "a" with a subkey "b"
    // Blank names, line breaks that would start new lines in the file, characters with a meaning
    // in INI syntax, and backslashes that would act as a registry path.
    const wchar_t* const names[] = {
        nullptr, L"",       L"   ", L"a\r\n[velto]\r\nlegacy = False", L"a\nb", L"a\rb", L"x=y", L"[velto]", L"  ;c",
        L"a\\b", L"PC\\..", L"\t",
    };
    const std::string file = StoreBytes();
    for (const wchar_t* name : names) {
        // The null entry must be caught before wcslen, which cannot take it.
        SCOPED_TRACE(name ? std::string(name, name + wcslen(name)) : "null");
        EXPECT_FALSE(ZRP_RegisterBrowserMachine(name));
        EXPECT_FALSE(ZRP_IsRegisteredMachine(name));
        ZRP_UnregisterBrowserMachine(name);
        EXPECT_EQ(StoreBytes(), file);
    }
    // Unregistering "a\b" must not have followed the backslash down to the nested key.
    EXPECT_TRUE(LegacyKeyExists(L"a\\b"));
    EXPECT_TRUE(ZRP_IsRegisteredMachine(L"PC"));
}

TEST_F(RegisteredMachinesTest, NamesOnlyTheRegistryCanHoldAreTestedAndRemovedThere)
{
    UseCommonFile("[Registered Machines]\r\nPC = True\r\n");
    const std::string file = StoreBytes();
    // Legal subkey names that no key line of the file can hold.
    const wchar_t* const names[] = {L"a=b", L";lab", L"[x]"};
    // Each name is tried first in neither store and then in the registry alone. Registering
    // answers false in the first state and true in the second, where the name already counts as
    // registered and the file need not take it.
    for (const wchar_t* name : names) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        EXPECT_FALSE(ZRP_IsRegisteredMachine(name));
        EXPECT_FALSE(ZRP_RegisterBrowserMachine(name));  // the file cannot take it
        EXPECT_FALSE(LegacyKeyExists(name));

        AddLegacyMachine(name);
        EXPECT_TRUE(ZRP_IsRegisteredMachine(name));
        EXPECT_TRUE(ZRP_RegisterBrowserMachine(name));
        EXPECT_EQ(Listing(), (List{name, L"PC"}));
        ZRP_UnregisterBrowserMachine(name);
        EXPECT_FALSE(LegacyKeyExists(name));
        EXPECT_FALSE(ZRP_IsRegisteredMachine(name));
        EXPECT_EQ(Listing(), List{L"PC"});
        EXPECT_EQ(StoreBytes(), file);
    }
}

TEST_F(RegisteredMachinesTest, NamesTheCodePageChangesStayOutOfTheFile)
{
    // Under the test's code page (1252) these have no exact 8-bit form: they would all become the
    // same key of question marks, or a best-fit "a=b".
    UseCommonFile("[Registered Machines]\r\n?? = True\r\n");
    const std::string file = StoreBytes();
    // The literal is split after \xFF1D because "b" is a hexadecimal digit and would otherwise be
    // read as part of the escape.
    const wchar_t* const names[] = {L"\x4E2D\x6587", L"\x65E5\x672C",
                                    L"a\xFF1D"
                                    L"b",
                                    L"PC Line0001"};
    for (const wchar_t* name : names) {
        EXPECT_FALSE(ZRP_RegisterBrowserMachine(name));
        EXPECT_FALSE(ZRP_IsRegisteredMachine(name));
        ZRP_UnregisterBrowserMachine(name);  // must not take "??" away
        EXPECT_EQ(StoreBytes(), file);
    }
    // The registry holds such names as they are.
    AddLegacyMachine(L"\x4E2D\x6587");
    EXPECT_TRUE(ZRP_IsRegisteredMachine(L"\x4E2D\x6587"));
    EXPECT_TRUE(ZRP_RegisterBrowserMachine(L"\x4E2D\x6587"));
    EXPECT_EQ(Listing(), (List{L"\x4E2D\x6587", L"??"}));
    ZRP_UnregisterBrowserMachine(L"\x4E2D\x6587");
    EXPECT_EQ(Listing(), List{L"??"});
    EXPECT_EQ(StoreBytes(), file);
}

TEST_F(RegisteredMachinesTest, AFileThatCannotBeReadIsNotOverwritten)
{
    // The length is given because the text holds null bytes; without it the string would end after
    // three bytes. The eight bytes are a UTF-16 byte order mark followed by "[v]".
    const std::string utf16("\xFF\xFE[\0v\0]\0", 8);
    UseCommonFile(utf16);
    EXPECT_FALSE(ZRP_RegisterBrowserMachine(L"PC1"));
    EXPECT_EQ(StoreBytes(), utf16);
}

TEST_F(RegisteredMachinesTest, ConcurrentChangesLoseNothing)
{
    UseCommonFile();
    const int threads = 6, perThread = 10;
    std::vector<std::thread> workers;
    // Sized before the threads start, and each thread writes only its own element, so the counts
    // need no lock.
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &failures] {
            for (int i = 0; i < perThread; ++i) {
                const std::wstring name = L"T" + std::to_wstring(t) + L"M" + std::to_wstring(i);
                // Removing a scratch name between the registrations mixes both kinds of change; an
                // update lost between threads leaves a scratch name behind or drops a real one.
                const std::wstring scratch = name + L"X";
                if (!ZRP_RegisterBrowserMachine(name.c_str()) || !ZRP_RegisterBrowserMachine(scratch.c_str()))
                    ++failures[t];
                ZRP_UnregisterBrowserMachine(scratch.c_str());
            }
        });
    for (std::thread& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;

    const List listed = Listing();
    // 6 threads with 10 names each give 60. Together with the check below that each name occurs
    // once, this leaves no room for a scratch name.
    EXPECT_EQ(listed.size(), static_cast<size_t>(threads * perThread));
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i) {
            const std::wstring name = L"T" + std::to_wstring(t) + L"M" + std::to_wstring(i);
            EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << std::string(name.begin(), name.end());
        }
}
