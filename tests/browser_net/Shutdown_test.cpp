// Browsers used from many threads at once, and released while replies are still arriving: no
// crash, no hang, every browser gone when its Release returns.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BrowseNetwork.h"

namespace browser_net {
namespace {

TEST(Shutdown, ManyBrowsersOnManyThreads)
{
    BrowseNetwork net;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < 3; ++i) {
                Browser browser;
                if (browser->Browse(PathOf(L"\\Mixer").c_str()) != S_OK ||
                    browser->Browse(PathOf(L"\\Mixer\\Tanks").c_str()) != S_OK || ReadAll(browser.Get()).size() != 2)
                    ++failures;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Shutdown, ReleaseWhileALateListIsArriving)
{
    BrowseNetwork net;
    const std::wstring path = PathOf(L"\\Script");
    std::vector<simnet::PlantRecord> many;
    for (std::uint32_t i = 0; i < 20000; ++i)
        many.push_back(Record(path + L"\\late" + std::to_wstring(i), 8, i));
    const simnet::Bytes late = RecordList(path + L"\\other", many, 2);
    net.Script().SetReply(AnswerWith(2, [late](const simnet::Bytes& m) {
        const RequestPaths r = ParseRequest(m);
        if (r.type == 16)
            return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
        return std::vector<simnet::Bytes>{RecordList(r.path, {Record(r.path + L"\\own", 8)}, 2), late, late};
    }));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        IVeltoBrowser* browser = nullptr;
        ASSERT_TRUE(NewVeltoBrowser(nullptr, nullptr, &browser));
        ASSERT_EQ(browser->Browse(path.c_str()), S_OK);
        EXPECT_EQ(browser->Release(), 0u);  // the late lists may still be on their way
    }
}

}  // namespace
}  // namespace browser_net
