// browse-bench: times a browse of N records through skbrow.dll (request, reply, parsing and the
// record list) and the client's enumeration of them, for N up to 65,535, against a simulated
// process manager on loopback. Prints one row per N and the growth from the smallest N.
//
//   browse-bench [ROUNDS]      (default 3; the best round of each N is shown)
//
// Runs under Wine like every program of the project; VELTO_NETWORK_MAP is set by the program.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "browser/VeltoBrowser.h"
#include "simnet/Node.h"
#include "simnet/ProcessService.h"
#include "simnet/SimMachine.h"
#include "tools/common/CommandLine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

simnet::Listing MakeListing(const std::wstring& path, std::uint32_t count)
{
    simnet::Listing listing;
    listing.path = path;
    listing.records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        simnet::PlantRecord r;
        r.fieldMask = simnet::kFieldName | simnet::kFieldSeparator | simnet::kFieldNumber | simnet::kFieldType |
                      simnet::kFieldText;
        r.name = path + L"\\item" + std::to_wstring(i);
        r.separator = {L'\\', 0, 0};
        r.number = i;
        r.type = 8;
        r.text = L"value";
        listing.records.push_back(std::move(r));
    }
    return listing;
}

// The process "Big" of machine benchM with a "PROCESS" service that answers a listing of each
// count below base.
void AddBenchProcess(simnet::Node& node, const std::wstring& base, const std::vector<std::uint32_t>& counts)
{
    simnet::SimMachine& machine = node.AddMachine("benchM");
    simnet::PlantProcess process;
    process.name = L"Big";
    for (std::uint32_t n : counts)
        process.listings.push_back(MakeListing(base + L"\\n" + std::to_wstring(n), n));
    simnet::PlantService config;
    config.name = L"PROCESS";
    config.version = 2;
    auto service = std::make_shared<simnet::ProcessService>(L"benchM", process, config);
    simnet::SimServiceSpec spec;
    spec.process = "Big";
    spec.service = "PROCESS";
    machine.AddService(spec, service);
}

// Writes a network map of the node (benchM the local machine) to the temporary folder and names
// it in VELTO_NETWORK_MAP; answers its path.
std::string PublishMap(const simnet::Node& node)
{
    char folder[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string mapPath = std::string(folder) + "browse-bench-map.txt";
    simnet::NetworkMapFile map = node.Map();
    map.localMachine = "benchM";
    map.Write(mapPath);
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", mapPath.c_str());
    return mapPath;
}

// The best of `rounds` browses of path (n records) and of their enumerations, in ms; a browse
// that fails or answers another count is reported and clears ok.
void TimeBrowse(IVeltoBrowserEx2* browser, const std::wstring& path, std::uint32_t n, int rounds, double& bestBrowse,
                double& bestEnum, bool& ok)
{
    bestBrowse = 1e300;
    bestEnum = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point t0 = Clock::now();
        const HRESULT hr = browser->BrowseEx(path.c_str(), true);
        const Clock::time_point t1 = Clock::now();
        std::uint32_t seen = 0;
        BrowseRecord rec{};
        while (browser->GetNext(BrowseFieldName | BrowseFieldText | BrowseFieldNumber, &rec) == S_OK) {
            SysFreeString(rec.Name);
            SysFreeString(rec.Text);
            ++seen;
        }
        const Clock::time_point t2 = Clock::now();
        if (hr != S_OK || seen != n) {
            std::fprintf(stderr, "browse-bench: %u records: 0x%08lX, %u seen\n", n, static_cast<unsigned long>(hr),
                         seen);
            ok = false;
        }
        bestBrowse = std::min(bestBrowse, Ms(t1 - t0));
        bestEnum = std::min(bestEnum, Ms(t2 - t1));
    }
}

// One row per count; answers the exit status.
int PrintRows(IVeltoBrowserEx2* browser, const std::wstring& base, const std::vector<std::uint32_t>& counts, int rounds)
{
    std::printf("%8s %12s %12s %14s %10s\n", "records", "browse ms", "enumerate ms", "us per record", "growth");
    double firstPerRecord = 0;
    bool ok = true;
    for (std::uint32_t n : counts) {
        double bestBrowse, bestEnum;
        TimeBrowse(browser, base + L"\\n" + std::to_wstring(n), n, rounds, bestBrowse, bestEnum, ok);
        const double perRecord = (bestBrowse + bestEnum) * 1000.0 / n;
        if (firstPerRecord == 0)
            firstPerRecord = perRecord;
        // Linear work keeps the time per record flat: growth stays near 1 while N grows 64-fold.
        std::printf("%8u %12.1f %12.1f %14.2f %9.2fx\n", n, bestBrowse, bestEnum, perRecord,
                    perRecord / firstPerRecord);
    }
    return ok ? 0 : 1;
}

// The command line: ROUNDS, --help, --version.
const char kUsage[] = "usage: browse-bench [ROUNDS]\n"
                      "Times a browse of 1,024 to 65,535 records through skbrow.dll and their enumeration, against a\n"
                      "simulated process manager; prints the best of ROUNDS rounds (default 3) of each count.\n"
                      "  -h, --help      this text\n"
                      "  -V, --version   the version of the program\n";

const toolcommon::ProgramText kProgram{"browse-bench", kUsage};

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    const int stop = toolcommon::ReadCounts(argc, argv, kProgram, &rounds, 1);
    if (stop >= 0)
        return stop;
    const std::wstring base = L"\\\\benchM\\Big";
    const std::vector<std::uint32_t> counts = {1024, 4096, 16384, 65535};

    simnet::Node node;
    AddBenchProcess(node, base, counts);
    node.Start();
    const std::string mapPath = PublishMap(node);

    IVeltoBrowser* created = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &created)) {
        std::fprintf(stderr, "browse-bench: no browser\n");
        return 1;
    }
    IVeltoBrowserEx2* browser = nullptr;
    created->QueryInterface(IID_IVeltoBrowserEx2, reinterpret_cast<void**>(&browser));
    created->Release();

    // Connects, offers the versions and resolves once, so that rows time only the listing.
    browser->Browse((base + L"\\n1024").c_str());
    const int status = PrintRows(browser, base, counts, rounds);
    browser->Release();
    node.Stop();
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", nullptr);
    std::remove(mapPath.c_str());
    return status;
}
