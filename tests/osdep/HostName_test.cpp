// The local machine's name: the registry setting, then the network name, then the computer name.
#include "qv/vks/osdep/GetLocalMachineName.h"

#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestKey.h"

using qv::vks::StringBase;
using skbrow_test::TestKey;
namespace osdep = qv::vks::osdep;

namespace {

const wchar_t kVelto[] = L"Velto";

std::wstring Text(const StringBase<>& s) { return std::wstring(s.c_str(), s.length()); }

std::wstring FirstWord(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return L"";
    const size_t end = text.find_first_of(" \t", begin);
    const std::string word = text.substr(begin, end == std::string::npos ? end : end - begin);
    return std::wstring(word.begin(), word.end());
}

}  // namespace

TEST(HostName, FirstNameToken)
{
    const struct {
        const char* text;
        size_t size;
        const wchar_t* token;
    } cases[] = {
        {"host", 5, L"host"},        {"  \thost", 9, L"host"}, {"host name", 10, L"host"},
        {"host\tname", 10, L"host"}, {"  ", 3, L""},           {"", 1, L""},
        {"abcdef", 3, L"abc"},  // no NUL within the buffer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(osdep::detail::FirstNameToken(c.text, c.size)), c.token);
    }
}

TEST(HostName, SettingWinsExactlyAsStored)
{
    TestKey velto(HKEY_LOCAL_MACHINE, kVelto);
    for (const wchar_t* stored : {L"Plant-Server 7", L"lower", L""}) {
        velto.SetString(L"MachineName", stored);
        StringBase<> read(L"previous");
        EXPECT_TRUE(osdep::ReadMachineNameSetting(read));
        EXPECT_EQ(Text(read), stored);
        EXPECT_EQ(Text(osdep::GetHostName()), stored);
    }
}

TEST(HostName, WithoutUsableSettingTheSystemNameIsUsed)
{
    TestKey::Remove(HKEY_LOCAL_MACHINE, kVelto);
    StringBase<> untouched(L"untouched");
    EXPECT_FALSE(osdep::ReadMachineNameSetting(untouched));
    EXPECT_EQ(Text(untouched), L"untouched");

    // The network name when Windows Sockets can give one (Wine answers even before
    // WSAStartup), else the computer name.
    char buffer[261] = {};
    std::wstring expected;
    if (gethostname(buffer, sizeof(buffer)) == 0) {
        expected = FirstWord(buffer);
    } else {
        char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = sizeof(computer);
        ASSERT_TRUE(GetComputerNameA(computer, &size));
        expected = FirstWord(computer);
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Text(osdep::GetHostName()), expected);

    // A setting of the wrong type is ignored as if absent.
    TestKey velto(HKEY_LOCAL_MACHINE, kVelto);
    velto.SetDWORD(L"MachineName", 42);
    EXPECT_FALSE(osdep::ReadMachineNameSetting(untouched));
    EXPECT_EQ(Text(osdep::GetHostName()), expected);
}

// The only test of this program that asks for the cached name, so it sees the first computation.
TEST(HostName, LocalMachineNameIsComputedOnceForAllThreads)
{
    TestKey velto(HKEY_LOCAL_MACHINE, kVelto);
    velto.SetString(L"MachineName", L"First Name");

    const int kThreads = 8;
    std::vector<const StringBase<>*> seen(kThreads, nullptr);
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return go; });
            }
            seen[i] = &osdep::GetLocalMachineName();
        });
    {
        std::lock_guard<std::mutex> lock(m);
        go = true;
    }
    cv.notify_all();
    for (auto& t : threads)
        t.join();

    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(seen[i], seen[0]);
    }
    EXPECT_EQ(Text(*seen[0]), L"First Name");

    // Later changes of the setting do not reach the cached name.
    velto.SetString(L"MachineName", L"Second Name");
    EXPECT_EQ(Text(osdep::GetHostName()), L"Second Name");
    EXPECT_EQ(&osdep::GetLocalMachineName(), seen[0]);
    EXPECT_EQ(Text(osdep::GetLocalMachineName()), L"First Name");
}
