// Each road of a browse against the simulated network: a machine's services, the process
// manager reached through a resolution or by record kind, the item browser of the same or of
// another process, refused record kinds and path errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "BrowseNetwork.h"

namespace browser_net {
namespace {

std::vector<std::uint8_t> TypesOf(const simnet::RequestLog& log)
{
    std::vector<std::uint8_t> types;
    for (const simnet::ServiceRequest& r : log.Snapshot())
        types.push_back(r.type);
    return types;
}

std::wstring BrowsePath(IVeltoBrowserEx3* browser)
{
    BSTR path = nullptr;
    EXPECT_EQ(browser->GetBrowsePath(&path), S_OK);
    std::wstring out(path ? path : L"");
    SysFreeString(path);
    return out;
}

// Every road over each protocol mix of the machine's services; skbrow.dll has both libraries.
struct ProtocolMix {
    const char* name;
    std::uint8_t protocols;
};

class BrowseRoads : public ::testing::TestWithParam<ProtocolMix> {
protected:
    BrowseNetwork net{GetParam().protocols};
};

INSTANTIATE_TEST_SUITE_P(Protocols, BrowseRoads,
                         ::testing::Values(ProtocolMix{"LegacyOnly", 1}, ProtocolMix{"XTOnly", 2},
                                           ProtocolMix{"Both", 3}),
                         [](const ::testing::TestParamInfo<ProtocolMix>& info) { return info.param.name; });

TEST_P(BrowseRoads, RootListsTheLocalMachineThenTheAdvertisedOnes)
{
    Browser browser;
    for (int round = 0; round < 2; ++round) {  // the root is never short-cut
        SCOPED_TRACE(round);
        ASSERT_EQ(browser->Browse(L"\\\\"), S_OK);
        const std::vector<SeenRecord> seen = ReadAll(browser.Get());
        ASSERT_EQ(seen.size(), 3u);
        for (const SeenRecord& r : seen) {
            EXPECT_EQ(r.fieldMask, 0x009Fu);
            EXPECT_EQ(r.separator, L"\\\\");
            EXPECT_EQ(r.type, 1);
            EXPECT_EQ(r.number, 0u);
        }
        EXPECT_FALSE(seen[0].name.empty());  // the local machine, by its own name
        EXPECT_EQ(seen[1].name, L"plantA");
        EXPECT_EQ(seen[1].extra, L"0=0");
        EXPECT_EQ(seen[2].name, L"plantB");
        EXPECT_EQ(seen[2].extra, L"0=33");
    }
    // A null path lists the machines too.
    ASSERT_EQ(browser->Browse(nullptr), S_OK);
    EXPECT_EQ(ReadAll(browser.Get()).size(), 3u);
}

// A null path lists the machines afresh each time, as the root does, and leaves "" as the path
// browsed; the empty path after it is parsed, not answered from the machine list.
TEST_P(BrowseRoads, ANullPathIsNeverShortCut)
{
    Browser browser;
    ASSERT_EQ(browser->Browse(nullptr), S_OK);
    EXPECT_EQ(ReadAll(browser.Get()).size(), 3u);
    EXPECT_EQ(BrowsePath(browser.Get()), L"");

    ASSERT_TRUE(ZRP_RegisterBrowserMachine(L"lateMachine"));
    ASSERT_EQ(browser->Browse(nullptr), S_OK);
    const std::vector<std::wstring> names = NamesOf(ReadAll(browser.Get()));
    ZRP_UnregisterBrowserMachine(L"lateMachine");
    EXPECT_EQ(std::count(names.begin(), names.end(), L"lateMachine"), 1) << ::testing::PrintToString(names);

    EXPECT_EQ(static_cast<std::uint32_t>(browser->Browse(L"")), 0x8ABC0027u);
    EXPECT_TRUE(ReadAll(browser.Get(), true).empty());
}

TEST_P(BrowseRoads, MachineListsItsProcessesAndHidesServicesThatCannotBeBrowsed)
{
    Browser browser;
    ASSERT_EQ(browser->Browse(PathOf(L"").c_str()), S_OK);

    std::map<std::wstring, std::uint16_t> all;
    for (const SeenRecord& r : ReadAll(browser.Get(), true)) {
        EXPECT_EQ(r.fieldMask, 0x008Fu) << r.name;
        EXPECT_EQ(r.separator, L"\\");
        EXPECT_EQ(r.number, 0u);
        all.emplace(r.name + L"/" + std::to_wstring(r.type), r.type);
    }
    const std::map<std::wstring, std::uint16_t> expected = {
        {L"Mixer/2", 2}, {L"Mixer/0", 0},     {L"Packer/2", 2}, {L"ItemHost/0", 0}, {L"Alarms/25", 25},
        {L"Lock/9", 9},  {L"Historian/0", 0}, {L"Script/2", 2}, {L"Script/0", 0},   {L"VeltoClassifieds/0", 0}};
    EXPECT_EQ(all, expected);

    // The same path again is answered from the list, from its first record.
    ASSERT_EQ(browser->Browse(PathOf(L"").c_str()), S_OK);
    std::vector<std::wstring> shown = NamesOf(ReadAll(browser.Get()));
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Mixer", L"Packer", L"Script"}));

    // A hidden service named by its record is refused and the list stays.
    EXPECT_EQ(browser->Browse(L"Alarms"), E_FAIL);
    EXPECT_EQ(BrowsePath(browser.Get()), PathOf(L""));
    EXPECT_EQ(ReadAll(browser.Get(), true).size(), expected.size());
}

TEST_P(BrowseRoads, ProcessPathResolvesThenListsThroughTheProcessManager)
{
    Browser browser;
    ASSERT_EQ(browser->Browse(PathOf(L"\\Mixer").c_str()), S_OK);
    EXPECT_EQ(TypesOf(net.Mixer().Requests()), (std::vector<std::uint8_t>{253, 16, 12}));

    const std::vector<SeenRecord> all = ReadAll(browser.Get(), true);
    ASSERT_EQ(all.size(), 10u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].number, i + 1);  // list order kept
        EXPECT_EQ(all[i].separator, L"\\");
    }
    ASSERT_EQ(browser->Browse(PathOf(L"\\Mixer").c_str()), S_OK);  // short cut, no traffic
    EXPECT_EQ(NamesOf(ReadAll(browser.Get())),
              (std::vector<std::wstring>{PathOf(L""), PathOf(L"\\Mixer\\Recipes"), PathOf(L"\\Mixer\\Tanks"),
                                         PathOf(L"\\Mixer\\Valves"), PathOf(L"\\Mixer\\Setpoint")}));
    EXPECT_EQ(net.Mixer().Requests().Count(), 3u);

    // A process-manager record (type 4) is listed by request 12 alone.
    ASSERT_EQ(browser->Browse(PathOf(L"\\Mixer\\Recipes").c_str()), S_OK);
    EXPECT_EQ(TypesOf(net.Mixer().Requests()), (std::vector<std::uint8_t>{253, 16, 12, 12}));
    EXPECT_EQ(NamesOf(ReadAll(browser.Get())),
              (std::vector<std::wstring>{PathOf(L"\\Mixer\\Recipes\\R1"), PathOf(L"\\Mixer\\Recipes\\R2")}));
}

TEST_P(BrowseRoads, RecordsOfRefusedKindsEndTheBrowseAndKeepTheList)
{
    Browser browser;
    ASSERT_EQ(browser->Browse(PathOf(L"\\Mixer").c_str()), S_OK);
    const std::size_t traffic = net.Mixer().Requests().Count();
    for (const wchar_t* name : {L"\\Mixer\\Internal", L"\\Mixer\\Setpoint", L"\\Mixer\\Marlock", L"\\Mixer\\Alarm",
                                L"\\Mixer\\Odd", L"\\Mixer\\Zero"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(name)));
        EXPECT_EQ(browser->Browse(PathOf(name).c_str()), E_FAIL);
        EXPECT_EQ(ReadAll(browser.Get(), true).size(), 10u);
        EXPECT_EQ(BrowsePath(browser.Get()), PathOf(L"\\Mixer"));
    }
    EXPECT_EQ(net.Mixer().Requests().Count(), traffic);
}

TEST_P(BrowseRoads, MachineRecordListsTheMachinesServices)
{
    Browser browser;
    ASSERT_EQ(browser->Browse(PathOf(L"\\Mixer").c_str()), S_OK);
    ASSERT_EQ(browser->Browse(PathOf(L"").c_str()), S_OK);  // the type-1 record of Mixer's list
    std::vector<std::wstring> shown = NamesOf(ReadAll(browser.Get()));
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Mixer", L"Packer", L"Script"}));
}

TEST_P(BrowseRoads, ItemRecordUsesTheCachedResolutionAndTheProcesssItemBrowser)
{
    Browser browser;
    ASSERT_EQ(browser->Browse(PathOf(L"\\Mixer").c_str()), S_OK);
    ASSERT_EQ(browser->Browse(PathOf(L"\\Mixer\\Tanks").c_str()), S_OK);
    EXPECT_EQ(TypesOf(net.Mixer().Requests()), (std::vector<std::uint8_t>{253, 16, 12}));  // no new resolution
    const std::vector<simnet::ServiceRequest> items = net.MixerItems().Requests().Snapshot();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, 253);
    EXPECT_EQ(items[1].type, 14);
    EXPECT_EQ(items[1].path, PathOf(L"\\Mixer\\Tanks"));
    EXPECT_EQ(items[1].itemPath, PathOf(L"\\Mixer\\Tanks"));
    EXPECT_EQ(NamesOf(ReadAll(browser.Get())),
              (std::vector<std::wstring>{PathOf(L"\\Mixer\\Tanks\\T1"), PathOf(L"\\Mixer\\Tanks\\T2")}));
}

TEST_P(BrowseRoads, ResolutionRedirectsToTheItemBrowserOfAnotherProcess)
{
    Browser browser;
    ASSERT_EQ(browser->Browse(PathOf(L"\\Packer").c_str()), S_OK);
    EXPECT_EQ(TypesOf(net.Packer().Requests()), (std::vector<std::uint8_t>{253, 16}));
    const std::vector<simnet::ServiceRequest> items = net.ItemHost().Requests().Snapshot();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].type, 14);
    EXPECT_EQ(items[1].path, PathOf(L"\\Packer"));
    EXPECT_EQ(items[1].itemPath, L"Packer");
    EXPECT_EQ(NamesOf(ReadAll(browser.Get())),
              (std::vector<std::wstring>{PathOf(L"\\Packer\\Line1"), PathOf(L"\\Packer\\Line2")}));

    // A failed resolution answers the service's status and lists nothing (a new browser: the
    // first one has the process's resolution cached).
    Browser fresh;
    EXPECT_EQ(fresh->Browse(PathOf(L"\\Packer\\Gone").c_str()), static_cast<HRESULT>(0x80004005u));
    EXPECT_TRUE(ReadAll(fresh.Get(), true).empty());
}

TEST_P(BrowseRoads, ListingFailureAndPathErrors)
{
    Browser browser;
    // No listing for the path: the service's status, no records.
    EXPECT_EQ(browser->Browse(PathOf(L"\\Mixer\\Nothing").c_str()), simnet::kStatusNoSuchPath);
    EXPECT_TRUE(ReadAll(browser.Get(), true).empty());

    const struct {
        const wchar_t* path;
        std::uint32_t hr;
    } cases[] = {
        {L"\\\\\\x", 0x8ABC0101u},        {L"", 0x8ABC0027u},
        {L"\\\\plantA\\\\", 0x8ABC0102u}, {L"\\\\plantA/x", 0x8ABC0024u},
        {L"\\\\'plantA", 0x8ABC0023u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(static_cast<std::uint32_t>(browser->Browse(c.path)), c.hr);
        EXPECT_TRUE(ReadAll(browser.Get(), true).empty());
    }
}

TEST_P(BrowseRoads, UnreachableMachineGivesUpWithAFailure)
{
    Browser browser;
    const HRESULT hr = browser->Browse(L"\\\\nowhere");
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_TRUE(ReadAll(browser.Get(), true).empty());
}

}  // namespace
}  // namespace browser_net
