// Process resolutions from a plant: one that names no machine, process or service points nowhere,
// and nothing of it, nor of the resolution before it, is kept or cached.
#include <gtest/gtest.h>

#include <string>

#include "BrowseNetwork.h"
#include "simnet/PlantParser.h"
#include "simnet/PlantServices.h"
#include "tests/support/PublishedNode.h"

namespace browser_net {
namespace {

std::size_t Resolutions(const simnet::ProcessService& service)
{
    std::size_t n = 0;
    for (const simnet::ServiceRequest& r : service.Requests().Snapshot())
        n += r.type == 16;
    return n;
}

// Hollow's "PROCESS" resolves its path with the fields given; Mixer lists a path of Hollow's too,
// where a browse that kept Mixer's resolution would land.
std::string Plant(const std::string& fields)
{
    return "machine plantR local\n"
           "  process Mixer\n"
           "    service PROCESS\n"
           "    listing \"\\\\plantR\\Mixer\"\n"
           "      record name=\"\\\\plantR\\Mixer\\own\" type=8\n"
           "    listing \"\\\\plantR\\Hollow\"\n"
           "      record name=\"\\\\plantR\\Mixer\\notHollows\" type=8\n"
           "  process Hollow\n"
           "    service PROCESS\n"
           "    resolve \"\\\\plantR\\Hollow\" " +
           fields + "\n";
}

TEST(Resolution, AReplyWithAnEmptyFieldFailsTheBrowseAndLeavesNothingCached)
{
    const struct {
        const char* empty;
        const char* fields;
    } cases[] = {
        {"machine", "machine=\"\" process=Mixer service=PROCESS"},
        {"process", "machine=plantR process=\"\" service=PROCESS"},
        {"service", "machine=plantR process=Mixer service=\"\""},
    };
    const std::wstring mixer = L"\\\\plantR\\Mixer";
    const std::wstring hollow = L"\\\\plantR\\Hollow";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.empty);
        skbrow_test::PublishedNode network({"plantR", 1000, 200, 200});
        const simnet::PlantServices plant = simnet::InstallPlant(network.Node(), simnet::ParsePlant(Plant(c.fields)));
        network.Start();
        const simnet::ProcessService& mixerService = plant.Process(L"plantR", L"Mixer");
        const simnet::ProcessService& hollowService = plant.Process(L"plantR", L"Hollow");

        Browser browser;
        ASSERT_EQ(browser->Browse(mixer.c_str()), S_OK);  // resolved to Mixer and cached
        ASSERT_EQ(NamesOf(ReadAll(browser.Get())), std::vector<std::wstring>{L"\\\\plantR\\Mixer\\own"});
        ASSERT_EQ(Resolutions(mixerService), 1u);

        for (std::size_t round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(browser->Browse(hollow.c_str()), E_FAIL);
            EXPECT_TRUE(ReadAll(browser.Get(), true).empty());
            EXPECT_EQ(Resolutions(hollowService), round);  // nothing cached: resolved afresh
        }

        // Mixer's resolution went with it: Mixer is resolved again.
        ASSERT_EQ(browser->Browse(mixer.c_str()), S_OK);
        EXPECT_EQ(NamesOf(ReadAll(browser.Get())), std::vector<std::wstring>{L"\\\\plantR\\Mixer\\own"});
        EXPECT_EQ(Resolutions(mixerService), 2u);
    }
}

}  // namespace
}  // namespace browser_net
