// Messages the "PROCESS" and "ZEZIRIVADI_BROWSER" services send, written byte by byte.
#pragma once

#include "simnet/Plant.h"
#include "simnet/ServiceHandler.h"
#include "simnet/WireWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simnet {

// Message type bytes of the browse protocol.
enum BrowseMessage : std::uint8_t {
    kMsgListThroughProcessManager = 12,
    kMsgListThroughItemBrowser = 14,
    kMsgResolveProcess = 16,
    kMsgRecordList = 17,
    kMsgRecordListAlt = 19,
    kMsgChangeNotice = 21,
    kMsgChangeNoticeAlt = 23,
    kMsgResolution = 25,
    kMsgVersionOffer = 253,
    kMsgVersionChoice = 254,
};

// FE, 01 (one version chosen), version.
Bytes EncodeVersionChoice(std::uint8_t version);

// One record in the wire layout, framed for the version: 1 writes the record alone, any other
// value writes a u32 length first (covering the record and its framePadding).
void WriteRecord(WireWriter& out, const PlantRecord& record, std::uint8_t framing);

// A listing as one or more record-list replies of `chunk` records each (0: as few as the u16
// count allows). Every reply but the last echoes the empty path, so only the last one ends the
// client's request; the last echoes `path`. A negative status gives one reply without records.
std::vector<Bytes> EncodeRecordLists(std::uint8_t type, const std::wstring& path, std::int32_t status,
                                     const std::vector<PlantRecord>& records, std::uint8_t framing,
                                     std::uint32_t chunk);

// Message 25. With a negative status nothing follows it. Flags bit 0 says an item path follows.
Bytes EncodeResolution(const std::wstring& path, std::int32_t status, const std::wstring& machine,
                       const std::wstring& process, const std::wstring& service, bool hasItemPath,
                       const std::wstring& itemPath);

// Message 21 or 23: the type, then the path that changed.
Bytes EncodeChangeNotice(std::uint8_t type, const std::wstring& path);

}  // namespace simnet
