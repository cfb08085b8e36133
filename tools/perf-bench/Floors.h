// The floors the benchmark prints beside the project's figures: what the hardware and the API
// contract force for the same work, written here so that anyone can read what "the limit" is.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/VeltoBrowser.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/LoadSharedLibrary.h"
#include "RawLoopback.h"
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
    bool RoundTrip();

private:
    RawLoopback loopback_;
};

// A raw transfer of a block of bytes over loopback through Windows Sockets alone: the client
// asks with 4 bytes, a server thread answers with the block, the client reads it into one
// buffer it reuses.
class RawTransfer {
public:
    explicit RawTransfer(std::vector<std::uint8_t> block);
    bool Fetch();

private:
    // On the loopback's server thread: the block for every 4-byte ask.
    void Serve(std::uintptr_t s) const;
    const std::vector<std::uint8_t> block_;
    std::vector<std::uint8_t> received_;
    RawLoopback loopback_;  // last: its server thread reads block_
};

// The first records of a process path through SKSOCK.dll alone: the machine's service query,
// connection, version offer, process resolution and listing request. True when records came.
bool FloorFirstRecords(const wchar_t* machine, const wchar_t* process, const std::wstring& path);
// A machine path through SKSOCK.dll alone: the service query until it answers, then its list.
bool FloorMachineServices(const wchar_t* machine);
// A service request of the given type for a path (version 1 and the path as a service string).
std::vector<std::uint8_t> ServiceRequest(std::uint8_t type, const std::wstring& path);

// The floors over qvvxtcor.dll alone: the library loaded as the product loads it, its service
// query and sockets, and nothing of the product's layers between them and the service.
class XTFloor {
public:
    explicit XTFloor(const std::wstring& library);  // the library's path without ".dll"
    ~XTFloor();
    XTFloor(const XTFloor&) = delete;
    XTFloor& operator=(const XTFloor&) = delete;
    bool Loaded() const { return XT() != nullptr; }

    // A new query until the directory answers (its event set), the lookup, a new socket to
    // state 5, version offer, process resolution and listing request. True when records came.
    bool FirstRecords(const wchar_t* machine, const wchar_t* process, const std::wstring& path);
    // A machine path: a new query until the directory answers, then its services.
    bool MachineServices(const wchar_t* machine);
    // A connection to the network's floor service, kept for RoundTrip and Fetch.
    bool Connect(const wchar_t* machine);
    void Disconnect();
    bool RoundTrip();                // 64 bytes out, the echo back
    bool Fetch(std::uint32_t size);  // 4 bytes out, the floor block (of size bytes) back

private:
    struct Connection;
    qv::veltoXT::IVeltoXT4* XT() const;
    bool Open(const wchar_t* machine, const wchar_t* process, const wchar_t* service, Connection& c);
    static void Close(Connection& c);
    static bool Send(Connection& c, const std::vector<std::uint8_t>& message);

    std::unique_ptr<qv::vks::SharedLibraryResult<qv::veltoXT::IVeltoXT4>> library_;
    std::unique_ptr<Connection> floor_;
};

// The root: every name's sort key computed once, the names ordered by their keys, and one
// record (name and extra BSTRs) made, copied out and freed per machine.
void FloorRootListing(const std::vector<std::wstring>& names);

}  // namespace perfbench
