// release-bench: times the last Release of COUNT browsers of each of two kinds, one browser after
// the other on one thread: browsers that listed a process (their sockets connected) and browsers
// whose process no machine offers (their sockets cycle through failed lookups, queued for the
// lookup thread). Prints for each kind the total, the time per browser, and the median and the
// longest single Release.
//
//   release-bench [COUNT]      (default 1000)
//
// Runs under Wine like every program of the project; VELTO_NETWORK_MAP is set by the program. One
// more browser is held for the whole run, so that the socket manager and its lookup thread stay.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/VeltoBrowser.h"
#include "simnet/Node.h"
#include "simnet/ProcessService.h"
#include "simnet/SimMachine.h"
#include "tools/common/CommandLine.h"

namespace {

using Clock = std::chrono::steady_clock;

const wchar_t* const kListedPath = L"\\\\benchM\\Proc\\items";
const wchar_t* const kMissingPath = L"\\\\benchM\\Missing\\items";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

IVeltoBrowser* NewBrowser()
{
    IVeltoBrowser* browser = nullptr;
    return NewVeltoBrowser(nullptr, nullptr, &browser) ? browser : nullptr;
}

// COUNT browsers that have each browsed path, made on `threads` threads at once (a failed lookup
// takes a tick of the lookup thread, which serves every waiting socket together). Counts the
// browses whose outcome was not the expected one into wrong.
std::vector<IVeltoBrowser*> MakeBrowsers(std::uint32_t count, std::uint32_t threads, const wchar_t* path,
                                         bool expectSuccess, std::atomic<std::uint32_t>& wrong)
{
    std::vector<IVeltoBrowser*> browsers(count, nullptr);
    std::vector<std::thread> workers;
    for (std::uint32_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (std::uint32_t i = t; i < count; i += threads) {
                IVeltoBrowser* browser = NewBrowser();
                if (!browser) {
                    ++wrong;
                    continue;
                }
                const HRESULT hr = browser->Browse(path);
                if ((hr == S_OK) != expectSuccess)
                    ++wrong;
                BrowseRecord rec{};
                while (browser->GetNext(BrowseFieldName, &rec) == S_OK)
                    SysFreeString(rec.Name);
                browsers[i] = browser;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    return browsers;
}

// What releasing a set of browsers one after the other took: in all, and the median and the
// longest single Release (a long one waits for another thread).
struct ReleaseTimes {
    double totalMs = 0;
    double medianUs = 0;
    double longestUs = 0;
};

// Releases every browser on this thread.
ReleaseTimes ReleaseAll(std::vector<IVeltoBrowser*>& browsers, std::atomic<std::uint32_t>& wrong)
{
    std::vector<double> each;
    each.reserve(browsers.size());
    const Clock::time_point start = Clock::now();
    for (IVeltoBrowser*& browser : browsers) {
        const Clock::time_point t0 = Clock::now();
        if (browser && browser->Release() != 0)
            ++wrong;
        each.push_back(Ms(Clock::now() - t0) * 1000.0);
        browser = nullptr;
    }
    ReleaseTimes times;
    times.totalMs = Ms(Clock::now() - start);
    std::sort(each.begin(), each.end());
    if (!each.empty()) {
        times.medianUs = each[each.size() / 2];
        times.longestUs = each.back();
    }
    return times;
}

// The command line: COUNT, --help, --version.
const char kUsage[] = "usage: release-bench [COUNT]\n"
                      "Times the last Release of COUNT browsers (default 1000) that listed a process, then of as many\n"
                      "whose lookups failed; prints the total, the time per browser, the median and the longest.\n"
                      "  -h, --help      this text\n"
                      "  -V, --version   the version of the program\n";

const toolcommon::ProgramText kProgram{"release-bench", kUsage};

}  // namespace

int main(int argc, char** argv)
{
    int countArg = 1000;
    const int stop = toolcommon::ReadCounts(argc, argv, kProgram, &countArg, 1);
    if (stop >= 0)
        return stop;
    const std::uint32_t count = static_cast<std::uint32_t>(countArg);

    simnet::Node node;
    simnet::SimMachine& machine = node.AddMachine("benchM");
    simnet::PlantProcess process;
    process.name = L"Proc";
    simnet::Listing listing;
    listing.path = kListedPath;
    simnet::PlantRecord record;
    record.fieldMask = simnet::kFieldName | simnet::kFieldType;
    record.name = std::wstring(kListedPath) + L"\\one";
    record.type = 8;
    listing.records.push_back(record);
    process.listings.push_back(listing);
    simnet::PlantService config;
    config.name = L"PROCESS";
    config.version = 2;
    simnet::SimServiceSpec spec;
    spec.process = "Proc";
    spec.service = "PROCESS";
    machine.AddService(spec, std::make_shared<simnet::ProcessService>(L"benchM", process, config));
    node.Start();

    char folder[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string mapPath = std::string(folder) + "release-bench-map.txt";
    simnet::NetworkMapFile map = node.Map();
    map.localMachine = "benchM";
    map.Write(mapPath);
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", mapPath.c_str());

    IVeltoBrowser* anchor = NewBrowser();
    if (!anchor) {
        std::fprintf(stderr, "release-bench: no browser\n");
        return 1;
    }

    struct Kind {
        const char* name;
        const wchar_t* path;
        bool listed;
        std::uint32_t threads;
    };
    const Kind kinds[] = {
        {"connected", kListedPath, true, 16},
        {"lookups failed", kMissingPath, false, std::min<std::uint32_t>(count, 200)},
    };
    std::printf("%16s %9s %12s %16s %11s %11s %7s\n", "browsers", "count", "release ms", "us per browser", "median us",
                "longest us", "wrong");
    int status = 0;
    for (const Kind& kind : kinds) {
        std::atomic<std::uint32_t> wrong{0};
        std::vector<IVeltoBrowser*> browsers = MakeBrowsers(count, kind.threads, kind.path, kind.listed, wrong);
        const ReleaseTimes times = ReleaseAll(browsers, wrong);
        std::printf("%16s %9u %12.1f %16.1f %11.1f %11.1f %7u\n", kind.name, count, times.totalMs,
                    times.totalMs * 1000.0 / count, times.medianUs, times.longestUs, wrong.load());
        std::fflush(stdout);
        if (wrong.load() != 0)
            status = 1;
    }

    anchor->Release();
    node.Stop();
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", nullptr);
    std::remove(mapPath.c_str());
    return status;
}
