// What a recording walk saw of the network, as the browser shows it: the machines of the root,
// the services of each machine, and every listing with every field of its records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordedRecord {
    std::uint32_t fieldMask = 0;
    std::wstring name, separator, extra, text;
    std::uint32_t number = 0;
    std::uint16_t word1 = 0, type = 0, word2 = 0, word3 = 0, word4 = 0;
    std::uint64_t quad1 = 0, quad2 = 0, quad3 = 0;
    std::vector<std::uint8_t> data;
};

struct RecordedListing {
    std::wstring path;
    bool items = false;       // answered by the item browser, else by the process manager
    std::int32_t status = 0;  // a failure the service answered: no records
    std::vector<RecordedRecord> records;
};

struct RecordedService {
    std::uint16_t type = 0;  // the record type of the machine's service listing
    std::wstring name;       // chosen when the network is written, from the type and the listings
};

struct RecordedProcess {
    std::wstring name;
    std::vector<RecordedService> services;
    std::vector<RecordedListing> listings;
};

struct RecordedMachine {
    std::wstring name;
    bool listed = false;        // its services were listed
    std::uint32_t failure = 0;  // the HRESULT of a failed service listing
    std::vector<RecordedProcess> processes;
};

struct RecordedRootEntry {
    std::wstring name;
    std::uint32_t flags = 0;  // the machine's flags from its record's extra string ("0=N")
    bool registered = false;
};

struct RecordedNetwork {
    bool rootListed = false;
    std::vector<RecordedRootEntry> root;  // index 0 is this computer
    std::vector<RecordedMachine> machines;
    unsigned failures = 0;
};
