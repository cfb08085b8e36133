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

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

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
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap != INVALID_HANDLE_VALUE) {
        THREADENTRY32 t{};
        t.dwSize = sizeof t;
        for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
            if (t.th32OwnerProcessID == GetCurrentProcessId())
                ++s.threads;
        CloseHandle(snap);
    }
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

int Usage(const char* message)
{
    std::fprintf(stderr,
                 "skbrow-soak: %s\nusage: skbrow-soak [--restarts N] [--faults N] [--threads N] [--seed N] "
                 "[--node PATH] [--xt]\n",
                 message);
    return 2;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string Utf8(const std::wstring& w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    long restarts = 5, faults = 10, threads = 4;
    unsigned long seed = 1;
    std::wstring nodeProgram;
    bool xt = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--xt") {
            xt = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage(("missing value of " + arg).c_str());
        const std::string v = argv[++i];
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        const bool number = !v.empty() && *end == '\0' && n >= 0;
        if (arg == "--restarts" && number)
            restarts = n;
        else if (arg == "--faults" && number)
            faults = n;
        else if (arg == "--threads" && number && n > 0)
            threads = n;
        else if (arg == "--seed" && number)
            seed = static_cast<unsigned long>(n);
        else if (arg == "--node")
            nodeProgram = Widen(v);
        else
            return Usage(("bad argument " + arg + " " + v).c_str());
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    dir.erase(dir.find_last_of(L'\\') + 1);
    if (nodeProgram.empty())
        nodeProgram = dir + L"velto-node.exe";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring map = std::wstring(temp) + L"skbrow-soak-" + std::to_wstring(GetCurrentProcessId()) + L".map";
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", map.c_str());
    std::unique_ptr<soak::XTInstallDir> xtInstall;
    if (xt) {
        try {
            xtInstall = std::make_unique<soak::XTInstallDir>(dir + L"xt");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "skbrow-soak: %s\n", e.what());
            return 1;
        }
    }

    const simnet::Plant plant = simnet::DefaultPlant();
    soak::NodeProcess node(nodeProgram, map);
    try {
        node.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skbrow-soak: %s\n", e.what());
        return 1;
    }

    // Listings that a healthy node answers exactly as the plant says; any other is left out.
    std::vector<Expected> expected;
    {
        IVeltoBrowser* browser = nullptr;
        if (!NewVeltoBrowser(nullptr, nullptr, &browser)) {
            std::fprintf(stderr, "skbrow-soak: NewVeltoBrowser failed\n");
            return 1;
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
            return 1;
        }
        if (xt)
            std::printf("protocol: Velto XT, %s loaded\n", Utf8(corePath).c_str());
        std::printf("listings compared %zu (left out: %zu that a browse of their path does not answer alone)\n",
                    expected.size(), skipped);
        if (expected.empty()) {
            std::fprintf(stderr, "skbrow-soak: no listing of the plant answered exactly on a healthy node\n");
            return 1;
        }
    }
    const Sample baseline = TakeSample();
    PrintSample("idle start", baseline);

    // Services that faults go to: every PROCESS and ZEZIRIVADI_BROWSER of the plant.
    std::vector<std::string> targets;
    for (const auto& m : plant.machines)
        for (const auto& p : m.processes)
            for (const auto& s : p.services)
                if (s.name == L"PROCESS" || s.name == L"ZEZIRIVADI_BROWSER")
                    targets.push_back(Utf8(m.name) + " " + Utf8(p.name) + " " + Utf8(s.name));

    Stats stats;
    std::atomic<bool> stop{false};
    std::vector<Worker> workers(static_cast<std::size_t>(threads));
    std::vector<std::thread> browsing;
    for (long t = 0; t < threads; ++t) {
        browsing.emplace_back([&, t] {
            std::mt19937 rng(seed * 7919 + static_cast<unsigned long>(t));
            Worker& me = workers[static_cast<std::size_t>(t)];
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
                        std::printf("WRONG listing reported as success: %s: %zu records, expected %zu\n",
                                    Utf8(e.path).c_str(), got.size(), e.entries.size());
                }
            }
            if (kept != nullptr)
                kept->Release();
        });
    }
    std::thread monitor([&] {
        while (!stop) {
            for (auto& w : workers) {
                const long long started = w.startedMs;
                if (started >= 0 && NowMs() - started > kHangLimit.count() * 1000 && !w.reportedHang.exchange(true)) {
                    std::lock_guard<std::mutex> lock(stats.mutex);
                    ++stats.hangs;
                    std::printf("HANG: a browse has taken more than %lld s\n",
                                static_cast<long long>(kHangLimit.count()));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    // The fault schedule: kills and restarts of the node, and faults held for a random moment.
    std::mt19937 rng(seed);
    long restartsDone = 0, faultsDone = 0, commandFailures = 0;
    const char* kinds[] = {"silent", "stall", "refuse", "cut", "slow", "drop", "garbage", "stop-service", "stop-dir"};
    auto pause = [&](int minMs, int maxMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(minMs + static_cast<int>(rng() % (maxMs - minMs + 1))));
    };
    const auto began = Clock::now();
    auto lastPrint = began;
    while (restartsDone < restarts || faultsDone < faults) {
        pause(100, 600);
        const bool restart = faultsDone >= faults || (restartsDone < restarts && rng() % 2 == 0);
        if (restart) {
            node.Kill();
            pause(0, 300);
            try {
                node.Start();
            } catch (const std::exception& e) {
                std::printf("restart failed: %s\n", e.what());
                ++commandFailures;
            }
            ++restartsDone;
        } else {
            const std::string target = targets[rng() % targets.size()];
            const std::string machine = target.substr(0, target.find(' '));
            const std::string kind = kinds[rng() % (sizeof kinds / sizeof kinds[0])];
            std::string on, off;
            if (kind == "slow") {
                on = "slow " + target + " " + std::to_string(100 + rng() % 1500);
                off = "slow " + target + " 0";
            } else if (kind == "drop" || kind == "garbage") {
                on = kind + " " + target;
            } else if (kind == "stop-service") {
                on = "stop service " + target;
                off = "start service " + target;
            } else if (kind == "stop-dir") {
                on = "stop directory " + machine;
                off = "start directory " + machine;
            } else {
                on = kind + " " + target + " on";
                off = kind + " " + target + " off";
            }
            if (node.Command(on).rfind("ok", 0) != 0)
                ++commandFailures;
            pause(100, 1500);
            if (!off.empty() && node.Command(off).rfind("ok", 0) != 0)
                ++commandFailures;
            ++faultsDone;
        }
        if (Clock::now() - lastPrint > std::chrono::seconds(10)) {
            lastPrint = Clock::now();
            std::lock_guard<std::mutex> lock(stats.mutex);
            std::printf("... %ld restarts, %ld faults, %llu browses\n", restartsDone, faultsDone,
                        static_cast<unsigned long long>(stats.browses));
            PrintSample("running", TakeSample());
        }
    }
    // A last stretch on a healthy node, so that the browsers end connected.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stop = true;
    for (auto& t : browsing)
        t.join();
    monitor.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

    // Idle again: every browser released; the manager and its thread are gone once the last one is.
    Sample idle = TakeSample();
    for (int i = 0; i < 50 && (idle.threads > baseline.threads || idle.handles > baseline.handles + 16); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        idle = TakeSample();
    }
    PrintSample("idle end", idle);
    node.Kill();
    DeleteFileW(map.c_str());

    std::printf("restarts %ld, faults %ld, fault commands not answered ok %ld, %.1f s\n", restartsDone, faultsDone,
                commandFailures, seconds);
    std::printf("browses %llu, exact %llu, wrong listings reported as success %llu, hangs %llu\n",
                static_cast<unsigned long long>(stats.browses), static_cast<unsigned long long>(stats.exact),
                static_cast<unsigned long long>(stats.wrong), static_cast<unsigned long long>(stats.hangs));
    for (const auto& f : stats.failures)
        std::printf("  failed with 0x%08lX: %llu\n", static_cast<unsigned long>(f.first),
                    static_cast<unsigned long long>(f.second));
    // Committed memory keeps the heaps' high-water mark and is printed only; what is still
    // allocated must come back.
    const bool flat = idle.threads <= baseline.threads + 1 && idle.handles <= baseline.handles + 16 &&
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
