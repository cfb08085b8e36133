// The network map parser both protocol libraries share: each line kind lands in its own field
// (the legacy and the XT directories apart), lines that do not parse leave earlier ones standing,
// and the resolution of local names.
#include <gtest/gtest.h>

#include "platform/transport/ParsedNetworkMap.h"

namespace {

using transport::MapMachine;
using transport::ParsedNetworkMap;

std::uint16_t PortOf(const std::vector<MapMachine>& machines, const wchar_t* name)
{
    for (const MapMachine& m : machines)
        if (m.name == name)
            return m.directory.port;
    return 0;
}

TEST(ParsedNetworkMap, EachLineKindLandsInItsOwnField)
{
    const ParsedNetworkMap map = ParsedNetworkMap::Parse("\xEF\xBB\xBF"
                                                         "machine PLANT01 127.0.0.1:5001\r\n"
                                                         "xt-machine PLANT01 127.0.0.1:5002\n"
                                                         "xt-machine PLANT02 127.0.0.1:0\n"      // port 0
                                                         "machine PLANT03 127.0.0.1:5003 x\n"    // extra word
                                                         "  # machine PLANT04 127.0.0.1:5004\n"  // comment
                                                         "local PLANT01\n"
                                                         "local \xFF\n"  // not UTF-8: skipped
                                                         "master PLANT01\n"
                                                         "master Z\xC3\xBCrich\n"
                                                         "user-machine-name OP1\n"
                                                         "host-machine-name HOST1\n"
                                                         "user-machine-name OP2\n"
                                                         "timeout-ms 600001\n"  // above the bound
                                                         "refresh-ms 50\n"
                                                         "retry-ms 7");
    ASSERT_EQ(map.machines.size(), 1u);
    EXPECT_EQ(PortOf(map.machines, L"PLANT01"), 5001);
    ASSERT_EQ(map.xtMachines.size(), 1u);
    EXPECT_EQ(PortOf(map.xtMachines, L"PLANT01"), 5002);
    EXPECT_EQ(map.localMachine, L"PLANT01");
    EXPECT_EQ(map.masterServers, (std::vector<std::wstring>{L"PLANT01", L"Z\u00FCrich"}));
    EXPECT_EQ(map.userMachineNames, (std::vector<std::wstring>{L"OP1", L"OP2"}));
    EXPECT_EQ(map.hostMachineNames, (std::vector<std::wstring>{L"HOST1"}));
    EXPECT_EQ(map.timeoutMs, ParsedNetworkMap::kDefaultTimeoutMs);
    EXPECT_EQ(map.refreshMs, 50u);
    EXPECT_EQ(map.retryMs, 7u);
}

bool SameExactly(const std::wstring& a, const std::wstring& b) { return a == b; }
std::wstring Host() { return L"THIS-HOST"; }

TEST(ParsedNetworkMap, ResolveReachesTheLocalEntryThroughLocalNames)
{
    const ParsedNetworkMap map = ParsedNetworkMap::Parse("machine PLANT01 127.0.0.1:5001\n"
                                                         "machine PLANT02 127.0.0.1:5002\n"
                                                         "local PLANT01\n");
    const std::vector<std::wstring> aliases = {L"OP1"};
    const struct {
        const wchar_t* name;
        std::uint16_t port;  // 0: reaches nothing
    } cases[] = {
        {L"PLANT02", 5002}, {L"localhost", 5001}, {L"OP1", 5001}, {L"THIS-HOST", 5001}, {L"PLANT09", 0}, {L"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        const MapMachine* m =
            transport::ResolveMapMachine(map.machines, map.localMachine, aliases, c.name, &SameExactly, &Host);
        EXPECT_EQ(m ? m->directory.port : 0, c.port);
    }
    // Without a local machine only the machines' own names reach anything.
    EXPECT_EQ(transport::ResolveMapMachine(map.machines, L"", aliases, L"localhost", &SameExactly, &Host), nullptr);
}

}  // namespace
