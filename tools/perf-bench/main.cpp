// perf-bench: skbrow's figures beside floors measured in the same run on the same bytes, and
// the ratio of the two. Each figure is the median of its rounds; project and floor rounds
// alternate, so that a load on the machine touches both alike.
//
//   perf-bench [--protocol legacy|xt] [--rounds-scale F]      (without --protocol: both tables)
//
// Rows: a large browse and its copy-out, a steady small browse, the first records of a process
// path and of a machine path after NewVeltoBrowser, the root listing at three machine counts
// with its growth, and the memory a stored record costs (and what stays after clearing).
// Over XT the services speak XT alone and qvvxtcor.dll is installed where the product loads it:
// the registry's "installDir" names the xt folder beside the program for that table's run, and
// is removed again afterwards (and before the legacy table, so that the legacy rows never load
// XT). The XT floors go through qvvxtcor.dll alone, loaded from the same file.
// Runs under Wine like every program of the project; VELTO_NETWORK_MAP is set by the program.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchNetwork.h"
#include "Floors.h"
#include "qv/vks/osdep/HeapBytesInUse.h"
#include "browser/VeltoBrowser.h"
#include "qv/vks/CompareTextNoCase.h"
#include "qv/vks/SortKey.h"
#include "qv/vks/StringBase.h"
#include "simnet/ServiceMessages.h"

namespace {

using namespace perfbench;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Time(const std::function<void()>& f)
{
    const Clock::time_point t0 = Clock::now();
    f();
    return Seconds(Clock::now() - t0);
}

// Runs project and floor rounds alternately; answers the two medians in seconds.
void Alternate(int rounds, const std::function<void()>& project, const std::function<void()>& floor, double& p,
               double& f)
{
    std::vector<double> ps, fs;
    for (int i = 0; i < rounds; ++i) {
        ps.push_back(Time(project));
        fs.push_back(Time(floor));
    }
    p = Median(ps);
    f = Median(fs);
}

std::string Figure(double seconds)
{
    char text[32];
    if (seconds >= 0.01)
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f us", seconds * 1e6);
    return text;
}

void Row(const char* work, const std::string& project, const std::string& floor, double ratio, const char* goal)
{
    std::printf("| %-66s | %12s | %12s | %6.2fx | %-7s |\n", work, project.c_str(), floor.c_str(), ratio, goal);
    std::fflush(stdout);
}

IVeltoBrowserEx2* NewBrowser()
{
    IVeltoBrowser* created = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &created))
        return nullptr;
    IVeltoBrowserEx2* browser = nullptr;
    created->QueryInterface(IID_IVeltoBrowserEx2, reinterpret_cast<void**>(&browser));
    created->Release();
    return browser;
}

std::uint32_t EnumerateAll(IVeltoBrowserEx2* browser)
{
    std::uint32_t n = 0;
    BrowseRecord rec{};
    while (browser->GetNextAll(BrowseFieldAll, &rec) == S_OK) {
        SysFreeString(rec.Name);
        SysFreeString(rec.Extra);
        SysFreeString(rec.Text);
        CoTaskMemFree(rec.Data);
        ++n;
    }
    return n;
}

int failures = 0;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "perf-bench: %s failed\n", what);
        ++failures;
    }
}

int Rounds(int n, double scale) { return std::max(3, static_cast<int>(n * scale)) | 1; }

std::wstring ProgramDirectory()
{
    wchar_t path[MAX_PATH + 1] = {};
    const std::wstring program(path, GetModuleFileNameW(nullptr, path, MAX_PATH + 1));
    return program.substr(0, program.rfind(L'\\'));
}

// Writes (or, with an empty folder, removes) HKLM "Software\Quorvane\VeltoXT" "installDir".
void SetInstallDir(const std::wstring& folder)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvane\\VeltoXT", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "perf-bench: cannot write the XT key\n");
        ++failures;
        return;
    }
    if (folder.empty())
        RegDeleteValueW(key, L"installDir");
    else
        RegSetValueExW(key, L"installDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

bool XTLoaded() { return GetModuleHandleW(L"qvvxtcor.dll") != nullptr; }

void Header(Protocol protocol)
{
    std::printf("perf-bench, protocol %s: medians, project and floor rounds alternating in one run\n\n",
                ProtocolName(protocol));
    std::printf("| %-66s | %12s | %12s | %7s | %-7s |\n", "work", "skbrow", "floor", "ratio", "goal");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(68, '-').c_str(), std::string(14, '-').c_str(),
                std::string(14, '-').c_str(), std::string(9, '-').c_str(), std::string(9, '-').c_str());
}

constexpr std::uint32_t kLarge = 65535, kSmall = 10;

// What the rows of one table share.
struct Table {
    bool xt = false;
    double scale = 1.0;
    std::wstring largePath, smallPath;
    std::vector<simnet::Bytes> wire;  // the large listing's wire bytes, as the service sends them
    XTFloor* xtFloor = nullptr;       // over XT only
};

// 1. The large browse and its copy-out.
void LargeBrowseRows(const Table& t, IVeltoBrowserEx2* browser)
{
    double p, f;
    Check(browser->BrowseEx(t.largePath.c_str(), true) == S_OK, "large browse");
    FloorList floorList;
    Alternate(
        Rounds(11, t.scale),
        [&] {
            Check(browser->BrowseEx(t.largePath.c_str(), true) == S_OK && EnumerateAll(browser) == kLarge,
                  "large browse");
        },
        [&] {
            Check(floorList.Decode(t.wire[0]) == kLarge && floorList.CopyOutAll() == kLarge, "large floor");
            floorList.Clear();
        },
        p, f);
    char work[96];
    std::snprintf(work, sizeof work, "browse of %u records (%.0f B each) + GetNextAll, free", kLarge,
                  static_cast<double>(t.wire[0].size()) / kLarge);
    Row(work, Figure(p), Figure(f), p / f, "1.2x");
    // The same bytes moved once over loopback: what the transfer alone costs.
    RawTransfer transfer(t.wire[0]);
    std::vector<double> moves;
    for (int i = 0; i < Rounds(11, t.scale); ++i)
        moves.push_back(Time([&] { Check(transfer.Fetch(), "raw transfer"); }));
    const double move = Median(moves);
    Row("  the same, floor with a raw transfer of the reply's bytes", Figure(p), Figure(f + move), p / (f + move), "");
    if (t.xt) {
        const std::uint32_t size = static_cast<std::uint32_t>(t.wire[0].size());
        std::vector<double> fetches;
        for (int i = 0; i < Rounds(11, t.scale); ++i)
            fetches.push_back(Time([&] { Check(t.xtFloor->Fetch(size), "XT transfer"); }));
        const double fetch = Median(fetches);
        Row("  the same, floor with the reply over qvvxtcor.dll alone", Figure(p), Figure(f + fetch), p / (f + fetch),
            "");
    }
}

// 2. A steady small browse on a connected browser.
void SteadyBrowseRows(const Table& t, IVeltoBrowserEx2* browser)
{
    double p, f;
    RawEcho echo;
    const auto small = [&] {
        Check(browser->BrowseEx(t.smallPath.c_str(), true) == S_OK && EnumerateAll(browser) == kSmall, "small browse");
    };
    Alternate(
        Rounds(301, t.scale), small, [&] { Check(echo.RoundTrip(), "raw round trip"); }, p, f);
    Row("steady browse of a 10-record listing (floor: raw 64 B round trip)", Figure(p), Figure(f), p / f,
        t.xt ? "" : "2x");
    if (t.xt) {
        Alternate(
            Rounds(301, t.scale), small, [&] { Check(t.xtFloor->RoundTrip(), "XT round trip"); }, p, f);
        Row("  the same, floor: 64 B round trip over qvvxtcor.dll alone", Figure(p), Figure(f), p / f, "2x");
    }
}

// 3. and 4. First records after NewVeltoBrowser: a process path and a machine path. Every
// browser is the process's only one, so that each round starts the manager afresh.
void FirstRecordsRows(const Table& t)
{
    double p, f;
    Alternate(
        Rounds(11, t.scale),
        [&] {
            IVeltoBrowserEx2* b = NewBrowser();
            Check(b && b->Browse(t.smallPath.c_str()) == S_OK && EnumerateAll(b) == kSmall, "first records");
            if (b)
                b->Release();
        },
        [&] {
            Check(t.xt ? t.xtFloor->FirstRecords(kMachine, L"Big", t.smallPath)
                       : FloorFirstRecords(kMachine, L"Big", t.smallPath),
                  "first records floor");
        },
        p, f);
    Row("first records of a process path after NewVeltoBrowser", Figure(p), Figure(f), p / f, "1.2x");
    const std::wstring machinePath = std::wstring(L"\\\\") + kMachine;
    Alternate(
        Rounds(11, t.scale),
        [&] {
            IVeltoBrowserEx2* b = NewBrowser();
            Check(b && b->Browse(machinePath.c_str()) == S_OK && EnumerateAll(b) > 0, "machine path");
            if (b)
                b->Release();
        },
        [&] {
            Check(t.xt ? t.xtFloor->MachineServices(kMachine) : FloorMachineServices(kMachine), "machine path floor");
        },
        p, f);
    Row("first records of a machine path after NewVeltoBrowser", Figure(p), Figure(f), p / f, "1.2x");
}

// 5. The root listing at three machine counts.
void RootListingRows(const Table& t, BenchNetwork& network, IVeltoBrowserEx2* browser)
{
    const std::uint32_t counts[] = {1000, 10000, 20000};
    double times[3] = {};
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t n = counts[c];
        network.Advertise(n);
        std::vector<std::wstring> names;
        for (const simnet::Advertisement& a : MakeMachines(n))
            names.push_back(a.name);
        names.push_back(kMachine);
        double p, f;
        Alternate(
            Rounds(c == 0 ? 21 : 7, t.scale),
            [&] { Check(browser->BrowseEx(L"\\\\", true) == S_OK && EnumerateAll(browser) == n + 1, "root"); },
            [&] { FloorRootListing(names); }, p, f);
        times[c] = p;
        char work[96];
        std::snprintf(work, sizeof work, "root listing, %u machines (floor: sort keys + records)", n + 1);
        Row(work, Figure(p), Figure(f), p / f, "1.3x");
    }
    std::printf("| %-66s | %12s | %12s | %6.2fx | %-7s |\n", "root growth 10,000 -> 20,000 machines", "", "",
                times[2] / times[1], "2.05x");
    std::printf("| %-66s | %12s | %12s | %6.2fx | %-7s |\n", "root growth 1,000 -> 10,000 machines", "", "",
                times[1] / times[0], "10x");
    network.Advertise(0);
    Check(browser->BrowseEx(L"\\\\", true) == S_OK, "root");
}

// 6. Memory per stored record, and what stays after the listing is cleared.
void MemoryRows(const Table& t, IVeltoBrowserEx2* browser)
{
    Check(browser->BrowseEx(t.smallPath.c_str(), true) == S_OK, "small browse");
    const std::uint64_t before = qv::vks::osdep::HeapBytesInUse();
    Check(browser->BrowseEx(t.largePath.c_str(), true) == S_OK, "large browse");
    // Measured after the client's copy-out, by when the protocol library has long let go of
    // the reply it was delivering as Browse returned.
    Check(EnumerateAll(browser) == kLarge, "large enumeration");
    const std::uint64_t held = qv::vks::osdep::HeapBytesInUse();
    Check(browser->BrowseEx(t.smallPath.c_str(), true) == S_OK, "small browse");
    const std::uint64_t cleared = qv::vks::osdep::HeapBytesInUse();

    FloorList floorList;
    const std::uint64_t floorBefore = qv::vks::osdep::HeapBytesInUse();
    floorList.Decode(t.wire[0]);
    const std::uint64_t floorHeld = qv::vks::osdep::HeapBytesInUse();
    floorList.Clear();

    const double perRecord = static_cast<double>(held - before) / kLarge;
    const double floorPerRecord = static_cast<double>(floorHeld - floorBefore) / kLarge;
    char p[32], f[32];
    std::snprintf(p, sizeof p, "%.0f B", perRecord);
    std::snprintf(f, sizeof f, "%.0f B", floorPerRecord);
    Row("memory per stored record (heap bytes in use)", p, f, perRecord / floorPerRecord, "1.3x");
    const double keptKiB = (static_cast<double>(cleared) - static_cast<double>(before)) / 1024.0;
    std::printf("| %-66s | %8.0f KiB | %12s | %7s | %-7s |\n", "heap still in use after the listing is cleared",
                keptKiB, "0 KiB", "", "small");
}

void RunTable(Protocol protocol, double scale)
{
    BenchNetwork network(protocol, {kLarge, kSmall});
    Table t;
    t.xt = protocol == Protocol::XT;
    t.scale = scale;
    t.largePath = ListingPath(kLarge);
    t.smallPath = ListingPath(kSmall);
    t.wire = simnet::EncodeRecordLists(17, t.largePath, 0, MakeRecords(t.largePath, kLarge), 2, 0);

    SetInstallDir(t.xt ? ProgramDirectory() + L"\\xt" : std::wstring());
    // Over XT the floors' library stays loaded for the whole table, so the product's rows find it
    // mapped too (its load by each first manager is then a reference, not a mapping).
    std::unique_ptr<XTFloor> xtFloor;
    if (t.xt) {
        network.SetFloorBlock(t.wire[0]);
        xtFloor = std::make_unique<XTFloor>(ProgramDirectory() + L"\\xt\\qvvxtcor");
        Check(xtFloor->Loaded(), "loading xt\\qvvxtcor.dll");
        Check(xtFloor->Connect(kMachine), "the XT floor service");
    }
    t.xtFloor = xtFloor.get();
    Header(protocol);

    IVeltoBrowserEx2* browser = NewBrowser();
    if (browser == nullptr) {
        std::fprintf(stderr, "perf-bench: no browser\n");
        ++failures;
        return;
    }
    Check(browser->Browse(t.smallPath.c_str()) == S_OK, "warm-up browse");
    Check(XTLoaded() == t.xt, t.xt ? "the product loading qvvxtcor.dll" : "the legacy table without qvvxtcor.dll");
    LargeBrowseRows(t, browser);
    SteadyBrowseRows(t, browser);
    browser->Release();
    FirstRecordsRows(t);
    browser = NewBrowser();
    RootListingRows(t, network, browser);
    MemoryRows(t, browser);
    browser->Release();
    if (xtFloor)
        xtFloor->Disconnect();
    SetInstallDir(std::wstring());
}

void RunHelperAB(double scale)
{
    const std::wstring largePath = ListingPath(65535);
    // A/B of the helpers in this run: the system comparison against what the product uses now.
    {
        std::vector<qv::vks::StringBase<>> names;
        for (std::uint32_t i = 0; i < 20000; ++i)
            names.push_back(qv::vks::StringBase<>(FullRecord(largePath, i).name.c_str()));
        const qv::vks::StringBase<> probe(largePath.c_str());
        double p, f;
        std::uint32_t hits = 0;
        Alternate(
            Rounds(11, scale),
            [&] {
                for (const auto& n : names)
                    hits += n.equals(probe) ? 1 : 0;
            },
            [&] {
                for (const auto& n : names)
                    hits += qv::vks::CompareTextNoCase(n.c_str(), n.length(), probe.c_str(), probe.length()) == 0;
            },
            p, f);
        Check(hits == 0, "equality");
        std::printf("\nA/B: name equality per call %.0f ns (system comparison %.0f ns, %.2fx)\n",
                    p / names.size() * 1e9, f / names.size() * 1e9, p / f);

        // Building a name-ordered map of the root's 20,000 machine names.
        std::vector<qv::vks::StringBase<>> machines;
        for (const simnet::Advertisement& a : MakeMachines(20000))
            machines.push_back(qv::vks::StringBase<>(a.name.c_str()));
        struct NameLess {
            bool operator()(const qv::vks::StringBase<>& a, const qv::vks::StringBase<>& b) const noexcept
            {
                return a.compare(b) < 0;
            }
        };
        Alternate(
            Rounds(5, scale),
            [&] {
                std::map<qv::vks::SortKey, int> keyed;
                for (const auto& n : machines)
                    keyed.emplace(qv::vks::SortKey(n), 0);
                Check(keyed.size() == machines.size(), "keyed map");
            },
            [&] {
                std::map<qv::vks::StringBase<>, int, NameLess> compared;
                for (const auto& n : machines)
                    compared.emplace(n, 0);
                Check(compared.size() == machines.size(), "compared map");
            },
            p, f);
        std::printf("A/B: map of 20,000 names by sort keys %s (by the system comparison %s, %.2fx)\n",
                    Figure(p).c_str(), Figure(f).c_str(), p / f);
    }
}

const char kUsage[] = "usage: perf-bench [--protocol legacy|xt] [--rounds-scale F]\n"
                      "Prints skbrow's figures beside floors measured in the same run and their ratio, for the legacy\n"
                      "protocol and Velto XT (both unless one is named); medians of the rounds.\n"
                      "  --protocol P      legacy or xt (repeatable)\n"
                      "  --rounds-scale F  multiply every row's rounds by F (default 1)\n"
                      "  -h, --help        this text\n"
                      "  -V, --version     the version of perf-bench\n";

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Protocol> protocols;
    double scale = 1.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "-V") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::printf("perf-bench %s\n", SKBROW_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--protocol") == 0 && i + 1 < argc) {
            ++i;
            if (std::strcmp(argv[i], "xt") == 0)
                protocols.push_back(Protocol::XT);
            else if (std::strcmp(argv[i], "legacy") == 0)
                protocols.push_back(Protocol::Legacy);
            else
                protocols.clear(), argc = 0;
        } else if (std::strcmp(argv[i], "--rounds-scale") == 0 && i + 1 < argc) {
            scale = std::atof(argv[++i]);
        } else {
            argc = 0;
        }
    }
    if (argc == 0) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    if (protocols.empty())
        protocols = {Protocol::Legacy, Protocol::XT};
    for (std::size_t i = 0; i < protocols.size(); ++i) {
        if (i > 0)
            std::printf("\n");
        RunTable(protocols[i], scale);
    }
    RunHelperAB(scale);
    return failures == 0 ? 0 : 1;
}
