// Browsers used from many threads at once, one browser shared by many threads, and browsers
// released while replies are still arriving or while a browse waits: no crash, no hang, every
// browser gone when its Release returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "BrowseNetwork.h"

namespace browser_net {
namespace {

// An owner object that counts the references the browser holds on it: back to the test's own
// one once the browser is destroyed.
class CountingOwner final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    std::atomic<ULONG> refs{1};
};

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

// The last Release on one thread while a browse on another waits for a silent item browser: the
// release closes the connections under the browse, which ends with E_ABORT instead of its
// time-out, and the browser is gone (its owner let go) once Release returns.
TEST(Shutdown, LastReleaseDuringABrowseAbortsIt)
{
    BrowseNetwork net;
    // Script resolves every path to its own item browser, which answers the version offer only.
    net.Script().SetReply(AnswerWith(2, [](const simnet::Bytes& m) {
        const RequestPaths r = ParseRequest(m);
        if (r.type == 16)
            return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"ZEZIRIVADI_BROWSER")};
        return std::vector<simnet::Bytes>{};
    }));
    const std::wstring path = PathOf(L"\\Script\\Silent");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        CountingOwner owner;
        IVeltoBrowser* browser = nullptr;
        ASSERT_TRUE(NewVeltoBrowser(&owner, nullptr, &browser));
        // The offer and the list request of this browser's new connection.
        const std::size_t awaited = net.ScriptItems().Requests().Count() + 2;
        std::atomic<HRESULT> result{S_OK};
        std::thread browsing([&] { result = browser->Browse(path.c_str()); });
        const bool waiting = net.ScriptItems().Requests().WaitForCount(awaited, std::chrono::milliseconds(10000));
        const ULONG left = browser->Release();
        browsing.join();
        EXPECT_TRUE(waiting);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(owner.refs.load(), 1u);
        EXPECT_EQ(result.load(), E_ABORT);
    }
}

// One browser used by 32 threads at once over both services: the calls take turns, so every
// browse answers as it would alone and every record read belongs to one of the listings.
TEST(Shutdown, OneBrowserSharedByManyThreads)
{
    BrowseNetwork net;
    // Script resolves every path to its own item browser, which lists one record for any path.
    net.Script().SetReply(AnswerWith(2, [](const simnet::Bytes& m) {
        const RequestPaths r = ParseRequest(m);
        if (r.type == 16)
            return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"ZEZIRIVADI_BROWSER")};
        return std::vector<simnet::Bytes>{};
    }));
    net.ScriptItems().SetReply(AnswerWith(2, [](const simnet::Bytes& m) {
        const RequestPaths r = ParseRequest(m);
        return std::vector<simnet::Bytes>{RecordList(r.path, {Record(r.path + L"\\i", 8)}, 2)};
    }));
    // Each answers S_OK whichever browse came before it.
    const std::wstring paths[] = {PathOf(L"\\Mixer"), PathOf(L"\\Mixer\\Recipes"), PathOf(L"\\Script\\Items")};
    std::set<std::wstring> known;
    {
        Browser alone;
        for (const std::wstring& path : paths) {
            SCOPED_TRACE(::testing::PrintToString(path));
            ASSERT_EQ(alone->Browse(path.c_str()), S_OK);
            for (const SeenRecord& rec : ReadAll(alone.Get(), true))
                known.insert(rec.name);
        }
    }
    ASSERT_FALSE(known.empty());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        CountingOwner owner;
        IVeltoBrowser* created = nullptr;
        ASSERT_TRUE(NewVeltoBrowser(&owner, nullptr, &created));
        IVeltoBrowserEx3* browser = static_cast<IVeltoBrowserEx3*>(created);
        std::atomic<int> badResults{0};
        std::atomic<int> strangers{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 32; ++t) {
            threads.emplace_back([&, t] {
                const std::wstring& path = paths[(t + round) % 3];
                const HRESULT hr = (t % 2) ? browser->BrowseEx(path.c_str(), true) : browser->Browse(path.c_str());
                if (hr != S_OK)
                    ++badResults;
                BSTR current = nullptr;
                if (browser->GetBrowsePath(&current) != S_OK ||
                    std::find(std::begin(paths), std::end(paths), std::wstring(current ? current : L"")) ==
                        std::end(paths))
                    ++badResults;
                SysFreeString(current);
                for (const SeenRecord& rec : ReadAll(browser, t % 3 == 0))
                    if (known.count(rec.name) == 0)
                        ++strangers;
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(badResults.load(), 0);
        EXPECT_EQ(strangers.load(), 0);
        EXPECT_EQ(browser->Release(), 0u);
        EXPECT_EQ(owner.refs.load(), 1u);
    }
}

}  // namespace
}  // namespace browser_net
