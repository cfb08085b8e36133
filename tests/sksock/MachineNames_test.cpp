// The machine-name and master-server exports of SKSOCK.dll, answered from the network map.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <string>
#include <vector>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "tests/sksock/TestNetwork.h"

namespace sksocktest {
namespace {

using MachineNamesTest = NetworkTest;

// Calls the exports for machine names and master servers, first with the fixture's map and then
// with entries put in by WriteMap. Take copies a returned BSTR and frees it, since the caller owns
// it, and MasterServers opens a key, enumerates to the end and closes it. One part of the last
// test drives a key by hand to see the index advance and to use the key after closing.
std::wstring Take(BSTR s)
{
    std::wstring out(s, SysStringLen(s));
    SysFreeString(s);
    return out;
}

std::vector<std::string> MasterServers()
{
    qv::veltoXT::compat::MasterServerKey key = nullptr;
    EXPECT_EQ(OpenMasterServerKey(&key), 0);
    std::vector<std::string> names;
    uint32_t index = 0;
    char name[qv::veltoXT::compat::kMasterServerNameSize];
    while (EnumerateNextMasterServer(key, &index, name)) {
        names.push_back(name);
        // An enumeration that never reports its end stops here at the eleventh name instead of
        // hanging the test.
        if (names.size() > 10)
            break;
    }
    CloseMasterServerKey(key);
    return names;
}

TEST_F(MachineNamesTest, NamesComeFromTheMapOrTheHost)
{
    BSTR name = nullptr;
    EXPECT_LT(GetUserSpecifiedMachineName(&name), 0);
    EXPECT_EQ(name, nullptr);
    ASSERT_GE(GetHostMachineName(&name), 0);
    char host[261] = {};
    WSADATA data;
    // gethostname works only between WSAStartup and WSACleanup.
    WSAStartup(MAKEWORD(2, 2), &data);
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    WSACleanup();
    EXPECT_EQ(Take(name), std::wstring(host, host + std::strlen(host)));

    WriteMap([](simnet::NetworkMapFile& m) {
        m.userMachineName = "Leitstand-\xC3\x9C";  // U+00DC
        m.hostMachineName = "plant01.example";
    });
    ASSERT_EQ(GetUserSpecifiedMachineName(&name), 0);
    EXPECT_EQ(Take(name), L"Leitstand-\u00DC");
    ASSERT_EQ(GetHostMachineName(&name), 0);
    EXPECT_EQ(Take(name), L"plant01.example");
    EXPECT_LT(GetHostMachineName(nullptr), 0);
}

TEST_F(MachineNamesTest, EnumeratesTheMasterServersInMapOrder)
{
    EXPECT_TRUE(MasterServers().empty());
    WriteMap([](simnet::NetworkMapFile& m) {
        m.masterServers = {"PLANT01", "Z\xC3\xBCrich",  // U+00FC: in the ANSI code page
                           "\xE6\xB0\xB4",              // U+6C34: not in it, skipped
                           std::string(400, 'X'),       // longer than the buffer, skipped
                           "PLANT02"};
    });
    // The map is UTF-8 but the names come back in the ANSI code page: the bytes C3 BC return as
    // the single byte FC. That expectation needs a code page such as 1252. The two skipped entries
    // do not end the enumeration, since PLANT02 still follows.
    EXPECT_EQ(MasterServers(), (std::vector<std::string>{"PLANT01", "Z\xFCrich", "PLANT02"}));

    qv::veltoXT::compat::MasterServerKey key = nullptr;
    ASSERT_EQ(OpenMasterServerKey(&key), 0);
    uint32_t index = 0;
    char name[qv::veltoXT::compat::kMasterServerNameSize];
    ASSERT_TRUE(EnumerateNextMasterServer(key, &index, name));
    EXPECT_STREQ(name, "PLANT01");
    // The call advances the caller's index from 0 to 1, so the position lives with the caller.
    EXPECT_EQ(index, 1u);
    CloseMasterServerKey(key);
    // A closed key is refused, not followed.
    index = 0;
    EXPECT_FALSE(EnumerateNextMasterServer(key, &index, name));
    // Closing an already closed key has to be harmless too.
    CloseMasterServerKey(key);
    EXPECT_FALSE(EnumerateNextMasterServer(nullptr, &index, name));
}

}  // namespace
}  // namespace sksocktest
