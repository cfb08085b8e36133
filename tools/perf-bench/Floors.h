// The floors the benchmark prints beside the project's figures: what the hardware and the API
// contract force for the same work, written here so that anyone can read what "the limit" is.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "browser/VeltoBrowser.h"
#include "simnet/ServiceHandler.h"

namespace perfbench {

// A record list reply decoded in memory with exactly the allocations the API forces: three
// BSTRs and one data block per stored record, and the same again for each copy handed out.
class FloorList {
public:
    FloorList() = default;
    ~FloorList() { Clear(); }
    FloorList(const FloorList&) = delete;
    FloorList& operator=(const FloorList&) = delete;

    // Decodes a version-2 record list (type, path, status, count, framed records); the count.
    std::uint32_t Decode(const simnet::Bytes& message);
    // Copies every record out as a client's GetNextAll would and frees the copies.
    std::uint32_t CopyOutAll() const;
    void Clear();

private:
    std::vector<BrowseRecord> records_;
};

// A raw 64-byte request and reply over loopback through Windows Sockets alone: an echo thread
// and a client socket, TCP_NODELAY on both.
class RawEcho {
public:
    RawEcho();
    ~RawEcho();
    RawEcho(const RawEcho&) = delete;
    RawEcho& operator=(const RawEcho&) = delete;
    bool RoundTrip();

private:
    static DWORD WINAPI Serve(void* self);
    std::uintptr_t listener_;
    std::uintptr_t client_;
    HANDLE thread_ = nullptr;
};

// A raw transfer of a block of bytes over loopback through Windows Sockets alone: the client
// asks with 4 bytes, a server thread answers with the block, the client reads it into one
// buffer it reuses.
class RawTransfer {
public:
    explicit RawTransfer(std::vector<std::uint8_t> block);
    ~RawTransfer();
    RawTransfer(const RawTransfer&) = delete;
    RawTransfer& operator=(const RawTransfer&) = delete;
    bool Fetch();

private:
    static DWORD WINAPI Serve(void* self);
    const std::vector<std::uint8_t> block_;
    std::vector<std::uint8_t> received_;
    std::uintptr_t listener_;
    std::uintptr_t client_;
    HANDLE thread_ = nullptr;
};

// The first records of a process path through SKSOCK.dll alone: the machine's service query,
// connection, version offer, process resolution and listing request. True when records came.
bool FloorFirstRecords(const wchar_t* machine, const wchar_t* process, const std::wstring& path);
// A machine path through SKSOCK.dll alone: the service query until it answers, then its list.
bool FloorMachineServices(const wchar_t* machine);
// The root: every name's sort key computed once, the names ordered by their keys, and one
// record (name and extra BSTRs) made, copied out and freed per machine.
void FloorRootListing(const std::vector<std::wstring>& names);

}  // namespace perfbench
