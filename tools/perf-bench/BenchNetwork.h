// The simulated network the benchmark browses: one machine with a process "Big" whose process
// manager answers listings of any size, and a class-ads service whose advertised machines the
// benchmark sets per row. Serves over the protocol the row measures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FloorService.h"
#include "simnet/ClassAdsService.h"
#include "simnet/Node.h"
#include "simnet/Plant.h"

namespace perfbench {

// Which protocol library the rows go through; the services are offered over it alone.
enum class Protocol { Legacy = 1, XT = 2 };
const char* ProtocolName(Protocol p);

extern const wchar_t* const kMachine;             // L"benchM"
extern const wchar_t* const kBigPath;             // L"\\\\benchM\\Big": the process path
extern const wchar_t* const kFloorProcess;        // L"Floor": the floors' own service "FLOOR"
std::wstring ListingPath(std::uint32_t records);  // kBigPath + L"\\n" + count

// A record with every field set, as large on the wire as the browse row's records.
simnet::PlantRecord FullRecord(const std::wstring& path, std::uint32_t i);
std::vector<simnet::PlantRecord> MakeRecords(const std::wstring& path, std::uint32_t count);
std::vector<simnet::Advertisement> MakeMachines(std::uint32_t count);

class BenchNetwork {
public:
    BenchNetwork(Protocol protocol, const std::vector<std::uint32_t>& listingSizes);
    ~BenchNetwork();
    BenchNetwork(const BenchNetwork&) = delete;
    BenchNetwork& operator=(const BenchNetwork&) = delete;

    void Advertise(std::uint32_t machines);
    // The bytes the floor service answers a 4-byte message with.
    void SetFloorBlock(simnet::Bytes block);

private:
    simnet::Node node_;
    std::shared_ptr<simnet::ClassAdsService> classAds_;
    std::shared_ptr<FloorService> floor_;
    std::string mapPath_;
};

}  // namespace perfbench
