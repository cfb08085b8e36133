// skbrow-soak: browses a velto-node from several threads, with fresh and long-lived browsers,
// while the node is killed and restarted and faults are injected at random moments; compares
// every successful listing with the plant and prints what it saw:
//
//   skbrow-soak [--restarts N] [--faults N] [--threads N] [--seed N] [--node PATH] [--xt]
//
// With --xt the XT core library in the xt folder beside the program is installed for the run
// (the registry's "installDir" names that folder, and its previous value comes back at the end),
// so the browsers prefer Velto XT; the run stops at once if the first browser did not load it.
//
// Exit status: 0 when no wrong listing was reported as success, no browse hung and the idle
// handles, threads and heap bytes in use came back to where they started; 1 otherwise; 2 for a
// bad argument.
#include "browser/VeltoBrowser.h"
#include "simnet/DefaultPlant.h"
#include "simnet/Plant.h"
#include "qv/vks/osdep/HeapBytesInUse.h"
#include "tools/soak/NodeProcess.h"
#include "tools/soak/XTInstallDir.h"
#include "tools/common/ThreadsSettle.h"
#include "tools/common/CommandLine.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A browse that takes this long has hung: every wait of the browser is bounded far below it.
constexpr std::chrono::seconds kHangLimit(60);

struct Entry {
    std::wstring name;
    std::uint16_t type;
    std::uint32_t number;
    bool operator==(const Entry& o) const { return name == o.name && type == o.type && number == o.number; }
};

struct Expected {
    std::wstring path;
    std::vector<Entry> entries;
};

// A browse's records as the client sees them; false when the browse failed (code in hr).
bool BrowseAll(IVeltoBrowser* browser, const std::wstring& path, std::vector<Entry>& out, HRESULT& hr)
{
    out.clear();
    hr = browser->Browse(path.c_str());
    if (hr != S_OK)
        return false;
    IVeltoBrowserEx* ex = nullptr;
    if (browser->QueryInterface(IID_IVeltoBrowserEx, reinterpret_cast<void**>(&ex)) != S_OK)
        return false;
    BrowseRecord r{};
    while (ex->GetNextAll(BrowseFieldAll, &r) == S_OK) {
        out.push_back({r.Name != nullptr ? std::wstring(r.Name) : std::wstring(), r.Type, r.Number});
        SysFreeString(r.Name);
        SysFreeString(r.Extra);
        SysFreeString(r.Text);
        CoTaskMemFree(r.Data);
        r = BrowseRecord{};
    }
    ex->Release();
    return true;
}

// The plant's listings that a browse of their own path answers.
std::vector<Expected> PlantListings(const simnet::Plant& plant)
{
    std::vector<Expected> out;
    for (const auto& m : plant.machines)
        for (const auto& p : m.processes)
            for (const auto& l : p.listings) {
                if (l.status < 0)
                    continue;
                Expected e{l.path, {}};
                for (const auto& r : l.records)
                    e.entries.push_back({r.name, r.type, r.number});
                out.push_back(std::move(e));
            }
    return out;
}

struct Sample {
    DWORD handles = 0;
    DWORD threads = 0;
    std::size_t privateBytes = 0;  // committed: keeps the heaps' high-water mark
    std::uint64_t heapInUse = 0;   // allocated and not freed
};

// Open handles, counted by asking each possible handle value: the handle-count query answers 0
// on some systems.
DWORD CountHandles()
{
    DWORD count = 0;
    for (std::uintptr_t value = 4; value < (1u << 20); value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}

Sample TakeSample()
{
    Sample s;
    s.handles = CountHandles();
    s.threads = static_cast<DWORD>(toolcommon::ProcessThreads());
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc))
        s.privateBytes = pmc.PagefileUsage != 0 ? pmc.PagefileUsage : pmc.WorkingSetSize;
    s.heapInUse = qv::vks::osdep::HeapBytesInUse();
    return s;
}

void PrintSample(const char* when, const Sample& s)
{
    std::printf("%-10s handles %5lu  threads %3lu  private %7.1f MB  heap in use %7.1f MB\n", when,
                static_cast<unsigned long>(s.handles), static_cast<unsigned long>(s.threads),
                s.privateBytes / 1048576.0, s.heapInUse / 1048576.0);
    std::fflush(stdout);
}

struct Stats {
    std::mutex mutex;
    std::uint64_t browses = 0, exact = 0, wrong = 0, hangs = 0;
    std::map<HRESULT, std::uint64_t> failures;
};

// One browsing thread's state, watched by the hang monitor.
struct Worker {
    std::atomic<long long> startedMs{-1};  // start of the browse in progress, -1 when none
    std::atomic<bool> reportedHang{false};
};

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

const char kUsage[] =
    "usage: skbrow-soak [--restarts N] [--faults N] [--threads N] [--seed N] [--node PATH] [--xt]\n"
    "Browses from many threads while a velto-node is killed, restarted and faulted, and checks every\n"
    "listing; exits 0 when all were right.\n"
    "  --restarts N   node restarts (default 5)\n"
    "  --faults N     faults injected (default 10)\n"
    "  --threads N    browsing threads (default 4)\n"
    "  --seed N       seed of the fault schedule (default 1)\n"
    "  --node PATH    the velto-node program (default: velto-node.exe beside this program)\n"
    "  --xt           install qvvxtcor.dll from xt\\ beside the program for the run\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version of skbrow-soak\n";

const toolcommon::ProgramText kProgram{"skbrow-soak", kUsage};

int Usage(const char* message) { return toolcommon::UsageError(kProgram, message); }

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string Utf8(const std::wstring& w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

struct Options {
    long restarts = 5, faults = 10, threads = 4;
    unsigned long seed = 1;
    std::wstring nodeProgram;  // empty: velto-node.exe beside this program
    bool xt = false;
    bool answered = false;  // --help or --version was answered: exit 0
};

// False, after the usage text, on a bad argument, and after answering --help or --version.
bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (toolcommon::AnswerHelpOrVersion(arg, kProgram)) {
            o.answered = true;
            return false;
        }
        if (arg == "--xt") {
            o.xt = true;
            continue;
        }
        if (i + 1 >= argc) {
            Usage(("missing value of " + arg).c_str());
            return false;
        }
        const std::string v = argv[++i];
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        const bool number = !v.empty() && *end == '\0' && n >= 0;
        if (arg == "--restarts" && number)
            o.restarts = n;
        else if (arg == "--faults" && number)
            o.faults = n;
        else if (arg == "--threads" && number && n > 0)
            o.threads = n;
        else if (arg == "--seed" && number)
            o.seed = static_cast<unsigned long>(n);
        else if (arg == "--node")
            o.nodeProgram = Widen(v);
        else {
            Usage(("bad argument " + arg + " " + v).c_str());
            return false;
        }
    }
    return true;
}

// This program's folder, with its trailing backslash.
std::wstring ProgramFolder()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    dir.erase(dir.find_last_of(L'\\') + 1);
    return dir;
}

// A network map file of this run in the temporary folder, named by VELTO_NETWORK_MAP for the
// browsers of this process and written by each start of the node.
std::wstring PublishMapFile()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring map = std::wstring(temp) + L"skbrow-soak-" + std::to_wstring(GetCurrentProcessId()) + L".map";
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", map.c_str());
    return map;
}

// Listings that a healthy node answers exactly as the plant says; any other is left out. With
// xt, the first browser must have loaded qvvxtcor.dll. False, after saying why, when the run
// cannot go on.
bool LearnExpected(const simnet::Plant& plant, bool xt, const std::wstring& dir, std::vector<Expected>& expected)
{
    IVeltoBrowser* browser = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &browser)) {
        std::fprintf(stderr, "skbrow-soak: NewVeltoBrowser failed\n");
        return false;
    }
    std::size_t skipped = 0;
    for (auto& e : PlantListings(plant)) {
        std::vector<Entry> got;
        HRESULT hr = S_OK;
        if (BrowseAll(browser, e.path, got, hr) && got == e.entries)
            expected.push_back(std::move(e));
        else
            ++skipped;
    }
    // While the browser lives its manager holds the library it loaded.
    HMODULE core = GetModuleHandleW(L"qvvxtcor.dll");
    wchar_t corePath[MAX_PATH] = {};
    if (core != nullptr)
        GetModuleFileNameW(core, corePath, MAX_PATH);
    browser->Release();
    if (xt && core == nullptr) {
        std::fprintf(stderr, "skbrow-soak: --xt, but the first browser did not load qvvxtcor.dll from %s\n",
                     Utf8(dir + L"xt").c_str());
        return false;
    }
    if (xt)
        std::printf("protocol: Velto XT, %s loaded\n", Utf8(corePath).c_str());
    std::printf("listings compared %zu (left out: %zu that a browse of their path does not answer alone)\n",
                expected.size(), skipped);
    if (expected.empty()) {
        std::fprintf(stderr, "skbrow-soak: no listing of the plant answered exactly on a healthy node\n");
        return false;
    }
    return true;
}

// Services that faults go to: every PROCESS and ZEZIRIVADI_BROWSER of the plant, as "M P S".
std::vector<std::string> FaultTargets(const simnet::Plant& plant)
{
    std::vector<std::string> targets;
    for (const auto& m : plant.machines)
        for (const auto& p : m.processes)
            for (const auto& s : p.services)
                if (s.name == L"PROCESS" || s.name == L"ZEZIRIVADI_BROWSER")
                    targets.push_back(Utf8(m.name) + " " + Utf8(p.name) + " " + Utf8(s.name));
    return targets;
}

// The body of one browsing thread: random listings through a kept browser or a fresh one, each
// compared with the plant, until stop is set. Counts (and prints) under stats.mutex.
void Browse(const std::vector<Expected>& expected, unsigned long seed, long t, Worker& me, Stats& stats,
            const std::atomic<bool>& stop)
{
    std::mt19937 rng(seed * 7919 + static_cast<unsigned long>(t));
    IVeltoBrowser* kept = nullptr;
    NewVeltoBrowser(nullptr, nullptr, &kept);
    while (!stop) {
        const Expected& e = expected[rng() % expected.size()];
        const bool fresh = kept == nullptr || rng() % 4 == 0;
        IVeltoBrowser* browser = kept;
        if (fresh && !NewVeltoBrowser(nullptr, nullptr, &browser))
            continue;
        std::vector<Entry> got;
        HRESULT hr = S_OK;
        me.reportedHang = false;
        me.startedMs = NowMs();
        const bool ok = BrowseAll(browser, e.path, got, hr);
        me.startedMs = -1;
        if (fresh)
            browser->Release();
        std::lock_guard<std::mutex> lock(stats.mutex);
        ++stats.browses;
        if (!ok) {
            ++stats.failures[hr];
        } else if (got == e.entries) {
            ++stats.exact;
        } else {
            if (++stats.wrong <= 5)
                std::printf("WRONG listing reported as success: %s: %zu records, expected %zu\n", Utf8(e.path).c_str(),
                            got.size(), e.entries.size());
        }
    }
    if (kept != nullptr)
        kept->Release();
}

// The body of the hang monitor's thread: counts each browse that runs past kHangLimit once,
// under stats.mutex, until stop is set.
void WatchForHangs(std::vector<Worker>& workers, Stats& stats, const std::atomic<bool>& stop)
{
    while (!stop) {
        for (auto& w : workers) {
            const long long started = w.startedMs;
            if (started >= 0 && NowMs() - started > kHangLimit.count() * 1000 && !w.reportedHang.exchange(true)) {
                std::lock_guard<std::mutex> lock(stats.mutex);
                ++stats.hangs;
                std::printf("HANG: a browse has taken more than %lld s\n", static_cast<long long>(kHangLimit.count()));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// The node commands that put a fault of `kind` on `target` ("M P S") and take it off again
// (none for a one-off fault).
struct FaultCommands {
    std::string on, off;
};

FaultCommands MakeFault(const std::string& kind, const std::string& target, std::mt19937& rng)
{
    const std::string machine = target.substr(0, target.find(' '));
    FaultCommands f;
    if (kind == "slow") {
        f.on = "slow " + target + " " + std::to_string(100 + rng() % 1500);
        f.off = "slow " + target + " 0";
    } else if (kind == "drop" || kind == "garbage") {
        f.on = kind + " " + target;
    } else if (kind == "stop-service") {
        f.on = "stop service " + target;
        f.off = "start service " + target;
    } else if (kind == "stop-dir") {
        f.on = "stop directory " + machine;
        f.off = "start directory " + machine;
    } else {
        f.on = kind + " " + target + " on";
        f.off = kind + " " + target + " off";
    }
    return f;
}

struct ScheduleCounts {
    long restarts = 0, faults = 0, commandFailures = 0;
};

// The fault schedule: kills and restarts of the node, and faults held for a random moment, in an
// order the seed decides; progress every 10 s.
ScheduleCounts RunFaultSchedule(soak::NodeProcess& node, const std::vector<std::string>& targets, const Options& o,
                                Stats& stats)
{
    std::mt19937 rng(o.seed);
    ScheduleCounts done;
    const char* kinds[] = {"silent", "stall", "refuse", "cut", "slow", "drop", "garbage", "stop-service", "stop-dir"};
    auto pause = [&](int minMs, int maxMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(minMs + static_cast<int>(rng() % (maxMs - minMs + 1))));
    };
    auto lastPrint = Clock::now();
    while (done.restarts < o.restarts || done.faults < o.faults) {
        pause(100, 600);
        const bool restart = done.faults >= o.faults || (done.restarts < o.restarts && rng() % 2 == 0);
        if (restart) {
            node.Kill();
            pause(0, 300);
            try {
                node.Start();
            } catch (const std::exception& e) {
                std::printf("restart failed: %s\n", e.what());
                ++done.commandFailures;
            }
            ++done.restarts;
        } else {
            const std::string target = targets[rng() % targets.size()];
            const std::string kind = kinds[rng() % (sizeof kinds / sizeof kinds[0])];
            const FaultCommands fault = MakeFault(kind, target, rng);
            if (node.Command(fault.on).rfind("ok", 0) != 0)
                ++done.commandFailures;
            pause(100, 1500);
            if (!fault.off.empty() && node.Command(fault.off).rfind("ok", 0) != 0)
                ++done.commandFailures;
            ++done.faults;
        }
        if (Clock::now() - lastPrint > std::chrono::seconds(10)) {
            lastPrint = Clock::now();
            std::lock_guard<std::mutex> lock(stats.mutex);
            std::printf("... %ld restarts, %ld faults, %llu browses\n", done.restarts, done.faults,
                        static_cast<unsigned long long>(stats.browses));
            PrintSample("running", TakeSample());
        }
    }
    return done;
}

// Idle again: every browser released; the manager and its thread are gone once the last one is.
// Handles the libraries still hold when the run goes idle: a small number that varies with the
// run's faults (13 to 17 over the start measured with the short soak's schedule), not one that
// grows with the run's length.
constexpr DWORD kIdleHandleSlack = 24;

Sample WaitForIdle(const Sample& baseline)
{
    Sample idle = TakeSample();
    for (int i = 0; i < 50 && (idle.threads > baseline.threads || idle.handles > baseline.handles + kIdleHandleSlack);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        idle = TakeSample();
    }
    return idle;
}

// Prints the totals; answers the exit status.
int Report(const ScheduleCounts& done, double seconds, const Stats& stats, const Sample& baseline, const Sample& idle)
{
    std::printf("restarts %ld, faults %ld, fault commands not answered ok %ld, %.1f s\n", done.restarts, done.faults,
                done.commandFailures, seconds);
    std::printf("browses %llu, exact %llu, wrong listings reported as success %llu, hangs %llu\n",
                static_cast<unsigned long long>(stats.browses), static_cast<unsigned long long>(stats.exact),
                static_cast<unsigned long long>(stats.wrong), static_cast<unsigned long long>(stats.hangs));
    for (const auto& f : stats.failures)
        std::printf("  failed with 0x%08lX: %llu\n", static_cast<unsigned long>(f.first),
                    static_cast<unsigned long long>(f.second));
    // Committed memory keeps the heaps' high-water mark and is printed only; what is still
    // allocated must come back.
    const bool flat = idle.threads <= baseline.threads + 1 && idle.handles <= baseline.handles + kIdleHandleSlack &&
                      idle.heapInUse <= baseline.heapInUse + 2 * 1048576;
    std::printf("idle handles %+ld, threads %+ld, private %+.1f MB, heap in use %+.1f MB: %s\n",
                static_cast<long>(idle.handles) - static_cast<long>(baseline.handles),
                static_cast<long>(idle.threads) - static_cast<long>(baseline.threads),
                (static_cast<double>(idle.privateBytes) - static_cast<double>(baseline.privateBytes)) / 1048576.0,
                (static_cast<double>(idle.heapInUse) - static_cast<double>(baseline.heapInUse)) / 1048576.0,
                flat ? "flat" : "NOT flat");
    std::fflush(stdout);
    return stats.wrong == 0 && stats.hangs == 0 && flat && stats.exact > 0 ? 0 : 1;
}

int Run(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return options.answered ? 0 : 2;
    const std::wstring dir = ProgramFolder();
    if (options.nodeProgram.empty())
        options.nodeProgram = dir + L"velto-node.exe";
    const std::wstring map = PublishMapFile();
    std::unique_ptr<soak::XTInstallDir> xtInstall;
    if (options.xt) {
        try {
            xtInstall = std::make_unique<soak::XTInstallDir>(dir + L"xt");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "skbrow-soak: %s\n", e.what());
            return 1;
        }
    }

    const simnet::Plant plant = simnet::DefaultPlant();
    soak::NodeProcess node(options.nodeProgram, map);
    try {
        node.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skbrow-soak: %s\n", e.what());
        return 1;
    }
    std::vector<Expected> expected;
    if (!LearnExpected(plant, options.xt, dir, expected))
        return 1;
    const Sample baseline = TakeSample();
    PrintSample("idle start", baseline);
    const std::vector<std::string> targets = FaultTargets(plant);

    Stats stats;
    std::atomic<bool> stop{false};
    std::vector<Worker> workers(static_cast<std::size_t>(options.threads));
    std::vector<std::thread> browsing;
    for (long t = 0; t < options.threads; ++t) {
        browsing.emplace_back(
            [&, t] { Browse(expected, options.seed, t, workers[static_cast<std::size_t>(t)], stats, stop); });
    }
    std::thread monitor([&] { WatchForHangs(workers, stats, stop); });
    const auto began = Clock::now();
    const ScheduleCounts done = RunFaultSchedule(node, targets, options, stats);
    // A last stretch on a healthy node, so that the browsers end connected.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stop = true;
    for (auto& t : browsing)
        t.join();
    monitor.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

    const Sample idle = WaitForIdle(baseline);
    PrintSample("idle end", idle);
    node.Kill();
    DeleteFileW(map.c_str());
    return Report(done, seconds, stats, baseline, idle);
}

}  // namespace

int main(int argc, char** argv)
{
    const toolcommon::ThreadsSettle settle;
    const int rc = Run(argc, argv);
    settle.Wait();
    return rc;
}
