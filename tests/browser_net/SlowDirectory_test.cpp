// Browses of machines whose service directories answer late, as distant machines do: a listing or
// a lookup is taken when the directory's answer arrives, not at the next step of a fixed poll
// (100 ms for a machine listing, the lookup thread's 500 ms tick), and lookups of different
// machines wait side by side, not one after another. The bounds lie far from both: well above
// what the delays cost, well below what the fixed steps or a serial wait cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BrowseNetwork.h"
#include "simnet/PassiveService.h"
#include "tests/support/PublishedNode.h"

namespace browser_net {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

void DelayDirectories(simnet::SimMachine& machine, milliseconds delay)
{
    machine.Directory().SetDelay(delay);
    machine.XTDirectory().SetDelay(delay);
}

// Machine listings, each forced to ask the directory again. Over XT the directory's answer comes
// after the library's first poll gave up waiting; over the legacy library (the machine's XT
// directory refuses, so the query falls back) the answer comes within the first 100 ms step.
struct ListingCase {
    const char* name;
    bool xtDirectoryRefuses;
    milliseconds delay;
    long long boundMs;  // for all rounds; below what the fixed steps cost at the least
};

class SlowDirectoryListing : public ::testing::TestWithParam<ListingCase> {};

constexpr int kRounds = 4;

INSTANTIATE_TEST_SUITE_P(Roads, SlowDirectoryListing,
                         ::testing::Values(ListingCase{"XT", false, milliseconds(60), 560},
                                           ListingCase{"LegacyFallBack", true, milliseconds(30), 380}),
                         [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

TEST_P(SlowDirectoryListing, EachListingEndsWhenTheAnswerArrives)
{
    BrowseNetwork net(GetParam().xtDirectoryRefuses ? 1 : 3);
    simnet::SimMachine& machine = net.Machine();
    DelayDirectories(machine, GetParam().delay);
    if (GetParam().xtDirectoryRefuses)
        machine.XTDirectory().Stop();
    Browser browser;
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(browser->BrowseEx(PathOf(L"").c_str(), true), S_OK);
        const std::vector<std::wstring> names = NamesOf(ReadAll(browser.Get()));
        EXPECT_NE(std::find(names.begin(), names.end(), L"Mixer"), names.end());
    }
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, kRounds * GetParam().delay.count());
    EXPECT_LT(elapsed, GetParam().boundMs);
}

// A process browse whose lookup falls back to the legacy library: the lookup thread learns of
// the legacy answer, which comes after the library's first poll gave up waiting, when it arrives
// instead of at its next tick (500 ms after the start, so the old wait took over 600 ms). The
// connection takes its port from that answer.
TEST(SlowDirectoryLookup, ALegacyAnswerWakesTheLookup)
{
    BrowseNetwork net(1);
    simnet::SimMachine& machine = net.Machine();
    DelayDirectories(machine, milliseconds(100));
    machine.XTDirectory().Stop();
    Browser browser;
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(browser->Browse(PathOf(L"\\Mixer").c_str()), S_OK);
    const long long elapsed = MsSince(start);
    EXPECT_FALSE(ReadAll(browser.Get()).empty());
    EXPECT_LT(elapsed, 540);
}

// Listings of several machines from as many threads, each machine's directories answering late:
// the whole takes about one delay, far less than the delays one after another.
TEST(SlowDirectoryConcurrency, ListingsOfManyMachinesWaitSideBySide)
{
    constexpr int kMachines = 8;
    // Long enough that half the serial cost leaves room for a loaded machine.
    constexpr milliseconds kDelay(200);
    skbrow_test::PublishedNode network({"m0", 1000, 200, 200});
    for (int i = 0; i < kMachines; ++i) {
        simnet::SimMachine& machine = network.Node().AddMachine("m" + std::to_string(i));
        simnet::SimServiceSpec spec;
        spec.process = "Worker";
        spec.service = "PROCESS";
        spec.protocols = 3;
        machine.AddService(spec, std::make_shared<simnet::PassiveService>());
        DelayDirectories(machine, kDelay);
    }
    network.Start();

    std::vector<std::unique_ptr<Browser>> browsers;
    for (int i = 0; i < kMachines; ++i)
        browsers.push_back(std::make_unique<Browser>());
    std::mutex mutex;
    std::condition_variable gate;
    bool go = false;
    std::vector<HRESULT> results(kMachines, E_PENDING);
    std::vector<std::thread> threads;
    for (int i = 0; i < kMachines; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                gate.wait(lock, [&] { return go; });
            }
            const std::wstring path = L"\\\\m" + std::to_wstring(i);
            results[i] = (*browsers[i])->Browse(path.c_str());
        });
    }
    const Clock::time_point start = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    gate.notify_all();
    for (std::thread& t : threads)
        t.join();
    const long long elapsed = MsSince(start);
    for (int i = 0; i < kMachines; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], S_OK);
        EXPECT_EQ(NamesOf(ReadAll((*browsers[i]).Get())), std::vector<std::wstring>{L"Worker"});
    }
    EXPECT_LT(elapsed, kMachines * kDelay.count() / 2);
    browsers.clear();
    network.Stop();
}

}  // namespace
}  // namespace browser_net
