// What a simulated plant contains: machines, their processes and services, the listings and
// resolutions those services answer, and the machines the class-ads service advertises.
// Plain data: built by ParsePlant (or by a test), then copied into the services by InstallPlant.
#pragma once

#include "simnet/ServiceHandler.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simnet {

// Field mask bits of a browse record.
enum RecordField : std::uint32_t {
    kFieldName = 0x0001,
    kFieldSeparator = 0x0002,
    kFieldNumber = 0x0004,
    kFieldWord1 = 0x0008,
    kFieldExtra = 0x0010,
    kFieldWord2 = 0x0020,
    kFieldWord3 = 0x0040,
    kFieldType = 0x0080,
    kFieldQuad1 = 0x0200,
    kFieldQuad2 = 0x0400,
    kFieldQuad3 = 0x0800,
    kFieldText = 0x1000,
    kFieldWord4 = 0x2000,
    kFieldData = 0x4000,
};

// Size of the fixed part of a record after its size word, in the layout services write today.
constexpr std::uint32_t kRecordFixedSize = 68;

// One entry of a listing as a service sends it.
struct PlantRecord {
    std::uint32_t fieldMask = 0;
    std::array<std::uint16_t, 3> separator{};
    std::uint32_t number = 0;
    std::uint16_t word1 = 0;
    std::uint16_t type = 0;
    std::uint16_t word2 = 0;
    std::uint16_t word3 = 0;
    std::uint64_t quad1 = 0;
    std::uint64_t quad2 = 0;
    std::uint64_t quad3 = 0;
    std::uint16_t word4 = 0;
    std::wstring name;  // the entry's full browse path
    std::wstring extra;
    std::wstring text;
    Bytes data;  // DataLength is always data.size()
    // Wire variations a newer or sloppier service produces; a reader must cope with them.
    std::uint32_t fixedSize = kRecordFixedSize;  // above 68: filler bytes follow the known fields
    std::uint32_t framePadding = 0;              // version-2 framing: unused bytes after the record
    std::uint8_t reservedFill = 0;               // value of the reserved bytes
};

// The records a service answers for one browse path.
struct Listing {
    std::wstring path;
    std::uint8_t replyType = 17;  // 17 or 19
    std::int32_t status = 0;      // negative: the reply carries no records
    std::uint32_t chunk = 0;      // records per reply; 0 = all in one reply
    std::vector<PlantRecord> records;
};

// How the process manager answers a process resolution (request 16) for a path.
struct Resolution {
    std::wstring path;  // matches the path itself and every path below it
    std::int32_t status = 0;
    std::wstring machine;
    std::wstring process;
    std::wstring service;
    bool hasItemPath = false;
    std::wstring itemPath;
};

// Legacy (1) and XT (2) protocol bits of a service entry in a machine's directory.
enum PlantProtocol : std::uint8_t { kProtocolLegacy = 1, kProtocolXT = 2 };

struct PlantService {
    std::wstring name;  // "PROCESS", "ZEZIRIVADI_BROWSER", "CLASSADS", any other
    std::uint8_t protocols = kProtocolLegacy | kProtocolXT;
    std::uint8_t version = 2;           // the version the service chooses
    std::uint8_t classAdsReply = 0x87;  // CLASSADS: 0x86 or 0x87
    bool classAdsAskFirst = false;      // CLASSADS: answer a connection's first request with 0x8F
};

struct PlantProcess {
    std::wstring name;
    std::vector<PlantService> services;
    std::vector<Listing> listings;        // answered by its "PROCESS" service (request 12)
    std::vector<Listing> items;           // answered by its "ZEZIRIVADI_BROWSER" service (request 14)
    std::vector<Resolution> resolutions;  // answered by its "PROCESS" service (request 16)
};

struct PlantMachine {
    std::wstring name;
    bool local = false;  // the machine that "localhost" reaches; hosts the class-ads service
    // Where its directories and services listen (as transport::Endpoint keeps an address);
    // none: wherever the node puts machines by default (127.0.0.1, or velto-node's --listen).
    std::optional<std::uint32_t> address;
    std::vector<PlantProcess> processes;
};

// A GUID in its parts; written as Data1, Data2, Data3 little-endian, then Data4.
struct PlantGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

// Bit of an advertisement's flags that says details follow.
constexpr std::uint32_t kAdvertDetailsFlag = 0x8;

// One machine the class-ads service advertises (it need not be part of the plant).
struct Advertisement {
    std::wstring name;
    std::uint32_t flags = 0;
    bool hasDetails = false;
    std::wstring detailName;
    PlantGuid id;
};

struct Plant {
    std::vector<PlantMachine> machines;
    std::vector<Advertisement> advertised;
};

}  // namespace simnet
