// A client may unload the library while its threads still wind down: they keep it loaded until
// they end. Run against a private copy of SKSOCK.dll, loaded and unloaded by the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "tests/sksock/TestNetwork.h"
#include "tests/sksock/TestReceiver.h"
#include "tests/support/ModuleThreads.h"

namespace sksocktest {
namespace {

using LibraryUnloadTest = NetworkTest;

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

// A private copy of SKSOCK.dll under a name of its own; its full path, and the name in name.
std::wstring CopyOfTheLibrary(const wchar_t* tag, std::wstring& name)
{
    wchar_t self[MAX_PATH + 1] = {};
    wchar_t temp[MAX_PATH + 1] = {};
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0 || GetTempPathW(MAX_PATH, temp) == 0)
        return std::wstring();
    const std::wstring copy = std::wstring(temp) + tag + std::to_wstring(GetCurrentProcessId()) + L".dll";
    if (!CopyFileW((Folder(self) + L"SKSOCK.dll").c_str(), copy.c_str(), FALSE))
        return std::wstring();
    name = copy.substr(copy.find_last_of(L'\\') + 1);
    return copy;
}

// Waits until the module is gone; false if it is still loaded after the wait limit.
bool WaitUnloaded(const std::wstring& name)
{
    auto limit = std::chrono::steady_clock::now() + kWaitLimit;
    while (GetModuleHandleW(name.c_str()) != nullptr && std::chrono::steady_clock::now() < limit)
        Sleep(20);
    return GetModuleHandleW(name.c_str()) == nullptr;
}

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

// Connections left open when the client unloads the library keep it loaded, on the library's few
// shared threads; once they are closed the threads end and the library goes.
TEST_F(LibraryUnloadTest, OpenConnectionsKeepTheLibraryLoadedOnAFixedSetOfThreads)
{
    constexpr std::size_t kConnections = 20;
    std::wstring name;
    const std::wstring copy = CopyOfTheLibrary(L"SKSOCKCONN", name);
    ASSERT_FALSE(copy.empty());
    HMODULE library = LoadLibraryW(copy.c_str());
    ASSERT_NE(library, nullptr);
    using NewSocket = decltype(&NewVeltoClientSocketNoBlock);
    auto newSocket =
        reinterpret_cast<NewSocket>(reinterpret_cast<void*>(GetProcAddress(library, "NewVeltoClientSocketNoBlock")));
    ASSERT_NE(newSocket, nullptr);
    std::vector<std::unique_ptr<TestReceiver>> receivers;
    std::vector<qv::veltoXT::compat::IVeltoClientSocketNoBlock*> sockets;
    for (std::size_t i = 0; i < kConnections; ++i) {
        receivers.push_back(std::make_unique<TestReceiver>());
        qv::veltoXT::compat::IVeltoClientSocketNoBlock* socket = nullptr;
        ASSERT_EQ(newSocket(nullptr, L"PLANT01", L"Echoer", L"ECHO", receivers.back().get(), &socket), 0);
        sockets.push_back(socket);
    }
    for (auto& r : receivers)
        ASSERT_TRUE(r->WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
    // Connecting threads end once their connection is handed over; the shared ones stay.
    auto limit = std::chrono::steady_clock::now() + kWaitLimit;
    std::size_t threads = skbrow_test::ThreadsStartedIn(name.c_str());
    while (threads > 16 && std::chrono::steady_clock::now() < limit) {
        Sleep(20);
        threads = skbrow_test::ThreadsStartedIn(name.c_str());
    }
    EXPECT_LE(threads, 16u);
    EXPECT_GE(threads, 1u) << "the loop serves the open connections";

    FreeLibrary(library);
    EXPECT_NE(GetModuleHandleW(name.c_str()), nullptr) << "the library's threads hold it";
    const std::uint8_t ping[] = {'p'};
    ASSERT_EQ(sockets[0]->Send(ping, sizeof ping, 5000), 0);
    ASSERT_TRUE(receivers[0]->WaitForMessages(1)) << "still served after FreeLibrary";
    for (auto* socket : sockets) {
        socket->Close();
        socket->Release();
    }
    for (auto& r : receivers)
        ASSERT_TRUE(r->WaitForCount(1));
    EXPECT_TRUE(WaitUnloaded(name));
    DeleteFileW(copy.c_str());
}

}  // namespace
}  // namespace sksocktest
