// A browser that moves to another process of the same machine looks the new process up in the
// machine's answer it already has, instead of asking the machine's directory again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BrowseNetwork.h"
#include "simnet/PlantParser.h"
#include "simnet/PlantServices.h"
#include "tests/support/PublishedNode.h"

namespace browser_net {
namespace {

// Processes One and Two, each with a process manager that lists one record of its own.
constexpr const char* kPlant = "machine plantS local\n"
                               "  process One\n"
                               "    service PROCESS\n"
                               "    listing \"\\\\plantS\\One\"\n"
                               "      record name=\"\\\\plantS\\One\\a\" type=8\n"
                               "  process Two\n"
                               "    service PROCESS\n"
                               "    listing \"\\\\plantS\\Two\"\n"
                               "      record name=\"\\\\plantS\\Two\\b\" type=8\n";

TEST(AnotherProcess, OnTheSameBrowserAsksTheDirectoryNoMoreWhileItsAnswerIsYoung)
{
    // An answer stays young for the whole test.
    skbrow_test::PublishedNode network({"plantS", 1000, 60000, 200});
    const simnet::PlantServices plant = simnet::InstallPlant(network.Node(), simnet::ParsePlant(kPlant));
    network.Start();
    simnet::SimMachine& machine = network.Machine("plantS");
    // Over whichever protocols the test program enables.
    auto asked = [&] { return machine.Directory().Requests() + machine.XTDirectory().Requests(); };

    Browser browser;
    ASSERT_EQ(browser->Browse(L"\\\\plantS\\One"), S_OK);
    ASSERT_EQ(NamesOf(ReadAll(browser.Get())), std::vector<std::wstring>{L"\\\\plantS\\One\\a"});
    const std::uint64_t first = asked();
    ASSERT_GT(first, 0u);

    // Back and forth: each move retargets the same connection to the other process.
    const wchar_t* const paths[] = {L"\\\\plantS\\Two", L"\\\\plantS\\One", L"\\\\plantS\\Two"};
    const wchar_t* const names[] = {L"\\\\plantS\\Two\\b", L"\\\\plantS\\One\\a", L"\\\\plantS\\Two\\b"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(browser->Browse(paths[i]), S_OK);
        EXPECT_EQ(NamesOf(ReadAll(browser.Get())), std::vector<std::wstring>{names[i]});
        EXPECT_EQ(asked(), first);
    }
}

}  // namespace
}  // namespace browser_net
