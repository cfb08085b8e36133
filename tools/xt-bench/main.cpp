// xt-bench: the time from NewVeltoBrowser to the first listing of a machine, for a machine whose
// services speak XT only and one whose services speak the legacy protocol only. Each round makes
// the process's first browser, so the manager starts, loads qvvxtcor.dll and looks the service
// up afresh. Prints the best and the median round of each; the lookup thread's tick (500 ms) is
// what a socket would wait without the query's wake-up. With DELAY_MS every directory holds its
// answers that long, as a distant machine's would, and the machine's own listing is timed too;
// the floor printed beside each figure is one directory answer (the delay).
//
//   xt-bench [ROUNDS [DELAY_MS]]      (default 9 rounds, no delay)
//
// Runs under Wine beside skbrow.dll and SKSOCK.dll, with qvvxtcor.dll in the xt folder below; the
// program sets VELTO_NETWORK_MAP and, for its run, the registry's "installDir".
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

void AddMachine(simnet::Node& node, const std::string& name, std::uint8_t protocols)
{
    simnet::SimMachine& machine = node.AddMachine(name);
    const std::wstring wide(name.begin(), name.end());
    simnet::PlantProcess process;
    process.name = L"Line";
    simnet::Listing listing;
    listing.path = L"\\\\" + wide + L"\\Line";
    for (std::uint32_t i = 0; i < 16; ++i) {
        simnet::PlantRecord r;
        r.fieldMask = simnet::kFieldName | simnet::kFieldSeparator | simnet::kFieldNumber | simnet::kFieldType;
        r.name = listing.path + L"\\item" + std::to_wstring(i);
        r.separator = {L'\\', 0, 0};
        r.number = i;
        r.type = 8;
        listing.records.push_back(std::move(r));
    }
    process.listings.push_back(std::move(listing));
    simnet::PlantService config;
    config.name = L"PROCESS";
    config.version = 2;
    simnet::SimServiceSpec spec;
    spec.process = "Line";
    spec.service = "PROCESS";
    spec.protocols = protocols;
    machine.AddService(spec, std::make_shared<simnet::ProcessService>(wide, process, config));
}

// One round: a first browser, its first listing of path, and the browser's release. expected:
// the records the listing must hold (0: any number).
double FirstListingMs(const std::wstring& path, std::uint32_t expected, bool& ok)
{
    const Clock::time_point t0 = Clock::now();
    IVeltoBrowser* browser = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &browser) || browser == nullptr) {
        ok = false;
        return 0;
    }
    const HRESULT hr = browser->Browse(path.c_str());
    std::uint32_t seen = 0;
    BrowseRecord rec{};
    while (browser->GetNext(BrowseFieldName, &rec) == S_OK) {
        SysFreeString(rec.Name);
        ++seen;
    }
    const double ms = Ms(Clock::now() - t0);
    browser->Release();
    ok = ok && hr == S_OK && (expected == 0 ? seen > 0 : seen == expected);
    return ms;
}

// The command line: ROUNDS, DELAY_MS, --help, --version.
const char kUsage[] = "usage: xt-bench [ROUNDS [DELAY_MS]]\n"
                      "Times NewVeltoBrowser to the first listing of an XT-only and a legacy-only machine, and a\n"
                      "machine listing; prints the best and the median of ROUNDS rounds (default 9). DELAY_MS delays\n"
                      "every directory answer (default 0). qvvxtcor.dll is taken from xt\\ beside the program.\n"
                      "  -h, --help      this text\n"
                      "  -V, --version   the version of the program\n";

const toolcommon::ProgramText kProgram{"xt-bench", kUsage};

}  // namespace

int main(int argc, char** argv)
{
    int args[2] = {9, 0};
    const int stop = toolcommon::ReadCounts(argc, argv, kProgram, args, 2, 0);
    if (stop >= 0)
        return stop;
    const int rounds = args[0];
    const int delayMs = args[1];
    simnet::Node node;
    AddMachine(node, "benchXT", 2);
    AddMachine(node, "benchLegacy", 1);
    for (simnet::SimMachine* machine : node.Machines()) {
        machine->Directory().SetDelay(std::chrono::milliseconds(delayMs));
        machine->XTDirectory().SetDelay(std::chrono::milliseconds(delayMs));
    }
    node.Start();

    char folder[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string mapPath = std::string(folder) + "xt-bench-map.txt";
    simnet::NetworkMapFile map = node.Map();
    map.localMachine = "benchXT";
    map.Write(mapPath);
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", mapPath.c_str());

    // qvvxtcor.dll as an installation finds it: "installDir" names the build's xt folder.
    char program[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string xtFolder(program);
    xtFolder = xtFolder.substr(0, xtFolder.rfind('\\')) + "\\xt";
    HKEY key = nullptr;
    const bool registered = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\VeltoXT", 0, nullptr, 0,
                                            KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (registered) {
        RegSetValueExA(key, "installDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(xtFolder.c_str()),
                       static_cast<DWORD>(xtFolder.size() + 1));
        RegCloseKey(key);
    }

    int status = 0;
    std::printf("first listing after NewVeltoBrowser (%d rounds; lookup tick 500 ms; directory delay %d ms)\n", rounds,
                delayMs);
    std::printf("%-34s %10s %10s %10s\n", "listing", "best ms", "median ms", "floor ms");
    for (const char* machine : {"benchXT", "benchLegacy"}) {
        const std::string name(machine);
        const std::wstring root = L"\\\\" + std::wstring(name.begin(), name.end());
        struct Kind {
            const char* label;
            std::wstring path;
            std::uint32_t records;
        };
        std::vector<Kind> kinds{{"\\Line", root + L"\\Line", 16}};
        if (delayMs > 0)
            kinds.push_back({" (machine)", root, 0});
        for (const Kind& kind : kinds) {
            std::vector<double> times;
            bool ok = true;
            for (int r = 0; r < rounds; ++r)
                times.push_back(FirstListingMs(kind.path, kind.records, ok));
            if (!ok) {
                std::fprintf(stderr, "xt-bench: %s%s: a browse failed\n", machine, kind.label);
                status = 1;
            }
            std::sort(times.begin(), times.end());
            const std::string label = name + kind.label + (name == "benchXT" ? " (XT only)" : " (legacy)");
            std::printf("%-34s %10.1f %10.1f %10d\n", label.c_str(), times.front(), times[times.size() / 2], delayMs);
        }
    }
    const simnet::Node::RequestCounts carried = node.Requests();
    std::printf("requests carried: legacy %llu, XT %llu\n", static_cast<unsigned long long>(carried.legacy),
                static_cast<unsigned long long>(carried.xt));
    node.Stop();
    if (registered &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\VeltoXT", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "installDir");
        RegCloseKey(key);
    }
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", nullptr);
    std::remove(mapPath.c_str());
    return status;
}
