// The network map as last read, shared by every lookup of one library while the file stays the
// same: a lookup compares the file's size and last-write time with those it was read at and reads
// it again when either changed, so nothing stale is used. Concurrent lookups that find no read of
// the current file wait for the one read under way instead of reading it each (single flight).
// A file written in the last kSettleMs is read by every lookup for itself, as a rewrite within
// the file system's timestamp granularity could keep size and time.
//
// Lock: mutex_ is a leaf, never held while the file is read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/transport/ParsedNetworkMap.h"

namespace transport {

class NetworkMapCache {
public:
    static constexpr std::uint32_t kSettleMs = 1000;

    // The cache of the module this code is linked into.
    static NetworkMapCache& Instance();

    // The map of the file VELTO_NETWORK_MAP names; an empty map when the variable is unset or the
    // file cannot be read.
    std::shared_ptr<const ParsedNetworkMap> Get();

private:
    struct Stamp {
        std::wstring path;
        std::uint64_t size = 0;
        std::uint64_t written = 0;  // last-write time, 100 ns units
        bool operator==(const Stamp& o) const { return path == o.path && size == o.size && written == o.written; }
    };

    NetworkMapCache() = default;
    static bool StampOf(const std::wstring& path, Stamp& out);
    static std::shared_ptr<const ParsedNetworkMap> Read(const std::wstring& path);

    std::mutex mutex_;
    std::condition_variable readDone_;
    bool reading_ = false;
    Stamp stamp_;  // of map_
    std::shared_ptr<const ParsedNetworkMap> map_;
};

}  // namespace transport
