/*
 * Builds a simulated machine with three services: a process service with listings made in advance,
 * a class-ads service whose machines can be changed later, and the floor service. The constructor
 * adds the services, starts the node, writes the node's map to a temporary file and puts that
 * file's path in an environment variable; the destructor undoes this. Records and machines are
 * computed from their index alone, so equal counts give equal data in every run.
 */
#include "BenchNetwork.h"

#include <windows.h>

#include "CachedService.h"
#include "simnet/ProcessService.h"
#include "simnet/SimMachine.h"

namespace perfbench {

// The constructor repeats these names as narrow literals for the specs and the map, so a rename
// has to change both forms.
const wchar_t* const kMachine = L"benchM";
const wchar_t* const kBigPath = L"\\\\benchM\\Big";
const wchar_t* const kFloorProcess = L"Floor";

const char* ProtocolName(Protocol p) { return p == Protocol::Legacy ? "legacy" : "XT"; }

// For 500 records the path is \\benchM\Big\n500, so each listing size has its own path.
std::wstring ListingPath(std::uint32_t records) { return std::wstring(kBigPath) + L"\\n" + std::to_wstring(records); }

// The index goes into the name, the number, the quads and the data, so records differ while their
// fixed parts keep the same size.
simnet::PlantRecord FullRecord(const std::wstring& path, std::uint32_t i)
{
    simnet::PlantRecord r;
    r.fieldMask = simnet::kFieldName | simnet::kFieldSeparator | simnet::kFieldNumber | simnet::kFieldWord1 |
                  simnet::kFieldExtra | simnet::kFieldWord2 | simnet::kFieldWord3 | simnet::kFieldType |
                  simnet::kFieldQuad1 | simnet::kFieldQuad2 | simnet::kFieldQuad3 | simnet::kFieldText |
                  simnet::kFieldWord4 | simnet::kFieldData;
    // Sixteen fit exactly: 5 characters of "\item", up to 10 digits of a 32-bit number, and the
    // null.
    wchar_t item[16];
    swprintf(item, 16, L"\\item%05u", i);
    r.name = path + item;
    r.separator = {L'\\', 0, 0};
    r.number = i;
    r.word1 = 1;
    r.type = 8;
    r.word2 = 2;
    r.word3 = 3;
    r.quad1 = i;
    // The ull factors widen the product to 64 bits, so a large index does not wrap.
    r.quad2 = 2ull * i;
    r.quad3 = 3ull * i;
    r.word4 = 4;
    r.extra = L"0=1";
    r.text = L"value";
    // Only the low byte of the index is kept: record 300 is filled with 44.
    r.data.assign(32, static_cast<std::uint8_t>(i));
    return r;
}

std::vector<simnet::PlantRecord> MakeRecords(const std::wstring& path, std::uint32_t count)
{
    std::vector<simnet::PlantRecord> records;
    records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        records.push_back(FullRecord(path, i));
    return records;
}

std::vector<simnet::Advertisement> MakeMachines(std::uint32_t count)
{
    // Mixed case and a spread of first letters, advertised in no particular order.
    std::vector<simnet::Advertisement> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Multiplying by a prime scatters the order: with count 10 the first values are 0, 9, 8,
        // 7. Each k below count comes up once as long as count is no multiple of 7919 and the
        // product stays within 32 bits.
        const std::uint32_t k = (i * 7919u) % count;
        wchar_t name[32];
        // k = 9 gives "line9-Press00009". Letter and middle number repeat, so it is the k at the
        // end that keeps names distinct.
        swprintf(name, 32, L"%cine%u-Press%05u", L"LlMmPpSs"[k % 8], k % 13, k);
        simnet::Advertisement a;
        a.name = name;
        a.flags = k % 3;
        out.push_back(a);
    }
    return out;
}

BenchNetwork::BenchNetwork(Protocol protocol, const std::vector<std::uint32_t>& listingSizes)
{
    simnet::SimMachine& machine = node_.AddMachine("benchM");
    simnet::PlantProcess process;
    process.name = L"Big";
    for (std::uint32_t n : listingSizes) {
        simnet::Listing listing;
        listing.path = ListingPath(n);
        listing.records = MakeRecords(listing.path, n);
        process.listings.push_back(std::move(listing));
    }
    simnet::Resolution resolution;
    resolution.path = kBigPath;
    resolution.machine = kMachine;
    resolution.process = L"Big";
    resolution.service = L"PROCESS";
    process.resolutions.push_back(resolution);
    simnet::PlantService config;
    config.name = L"PROCESS";
    config.version = 2;
    // The same protocol value goes into the service's own config and into the spec the machine
    // offers it by; the two have to agree.
    config.protocols = static_cast<std::uint8_t>(protocol);
    simnet::SimServiceSpec spec;
    spec.process = "Big";
    spec.service = "PROCESS";
    spec.protocols = static_cast<std::uint8_t>(protocol);
    machine.AddService(
        spec, std::make_shared<CachedService>(std::make_shared<simnet::ProcessService>(kMachine, process, config)));

    simnet::PlantService adsConfig;
    adsConfig.name = L"CLASSADS";
    adsConfig.protocols = static_cast<std::uint8_t>(protocol);
    // Starts with no machines and is kept in a member, because Advertise fills it while the node
    // is running.
    classAds_ = std::make_shared<simnet::ClassAdsService>(std::vector<simnet::Advertisement>(), adsConfig);
    simnet::SimServiceSpec adsSpec;
    adsSpec.process = "VeltoClassifieds";
    adsSpec.service = "CLASSADS";
    adsSpec.protocols = static_cast<std::uint8_t>(protocol);
    machine.AddService(adsSpec, classAds_);

    floor_ = std::make_shared<FloorService>();
    simnet::SimServiceSpec floorSpec;
    floorSpec.process = "Floor";
    floorSpec.service = "FLOOR";
    floorSpec.protocols = static_cast<std::uint8_t>(protocol);
    machine.AddService(floorSpec, floor_);
    node_.Start();

    char folder[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, folder);
    // The process id keeps benchmarks running side by side from sharing a map file. Within one
    // process the path and the variable are the same for each BenchNetwork, so only one should
    // exist at a time.
    mapPath_ = std::string(folder) + "perf-bench-map-" + std::to_string(GetCurrentProcessId()) + ".txt";
    simnet::NetworkMapFile map = node_.Map();
    map.localMachine = "benchM";
    map.Write(mapPath_);
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", mapPath_.c_str());
}

BenchNetwork::~BenchNetwork()
{
    node_.Stop();
    // A null value removes the variable, so nothing later in this process is pointed at the
    // deleted file.
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", nullptr);
    DeleteFileA(mapPath_.c_str());
}

void BenchNetwork::Advertise(std::uint32_t machines) { classAds_->SetAdvertised(MakeMachines(machines)); }

void BenchNetwork::SetFloorBlock(simnet::Bytes block) { floor_->SetBlock(std::move(block)); }

}  // namespace perfbench
