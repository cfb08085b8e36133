// A client may unload the library while its threads still wind down: they keep it loaded until
// they end. Run against a private copy of SKSOCK.dll, loaded and unloaded by the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "tests/sksock/TestNetwork.h"

namespace sksocktest {
namespace {

using LibraryUnloadTest = NetworkTest;

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

TEST_F(LibraryUnloadTest, AThreadStillAskingKeepsTheLibraryLoaded)
{
    wchar_t self[MAX_PATH + 1] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring copy = std::wstring(temp) + L"SKSOCKUNLOAD" + std::to_wstring(GetCurrentProcessId()) + L".dll";
    ASSERT_TRUE(CopyFileW((Folder(self) + L"SKSOCK.dll").c_str(), copy.c_str(), FALSE));
    const std::wstring name = copy.substr(copy.find_last_of(L'\\') + 1);

    // The directory never answers: the query's thread waits for the map's time-out.
    ShortTimeout();
    node_.Machine("PLANT01").Directory().SetSilent(true);
    HMODULE library = LoadLibraryW(copy.c_str());
    ASSERT_NE(library, nullptr);
    using NewQuery = qv::veltoXT::compat::IVeltoServiceQuery* (*)(const qv::vks::StringBase<>&);
    auto newQuery =
        reinterpret_cast<NewQuery>(reinterpret_cast<void*>(GetProcAddress(library, "tqa_NewVeltoServiceQuery")));
    ASSERT_NE(newQuery, nullptr);
    qv::veltoXT::compat::IVeltoServiceQuery* q = newQuery(qv::vks::StringBase<>(L"PLANT01"));
    ASSERT_NE(q, nullptr);
    q->AddRef();
    q->Release();
    FreeLibrary(library);
    EXPECT_NE(GetModuleHandleW(name.c_str()), nullptr) << "the asking thread holds the library";

    // Once the thread gave up, the library goes.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetModuleHandleW(name.c_str()) != nullptr && std::chrono::steady_clock::now() < limit)
        Sleep(20);
    EXPECT_EQ(GetModuleHandleW(name.c_str()), nullptr);
    DeleteFileW(copy.c_str());
}

}  // namespace
}  // namespace sksocktest
