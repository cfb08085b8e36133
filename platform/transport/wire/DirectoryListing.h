// Body of the DirectoryListing frame: the services one machine offers.
//   u32 count, then count entries of
//   string process, string service, u8 protocols (bit 0: protocol 1, bit 1: protocol 2),
//   u16 port, u16 list list1, u16 list list2, string text1, string text2, block data
// (strings and blocks: u32 byte count and the bytes, strings in UTF-8; u16 lists: u32 count and
// the values; every number little-endian).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/transport/wire/Frame.h"

namespace transport::wire {

class ByteReader;
class ByteWriter;

// The protocol numbers a lookup names, as the libraries' callers number them.
constexpr std::uint32_t kProtocolNumberLegacy = 1;
constexpr std::uint32_t kProtocolNumberXT = 2;

constexpr std::uint8_t kProtocolLegacyBit = 0x01;
constexpr std::uint8_t kProtocolXTBit = 0x02;

// The bit of a protocol number; 0 for any other number.
inline std::uint8_t ProtocolBit(std::uint32_t protocol)
{
    return protocol == kProtocolNumberLegacy ? kProtocolLegacyBit
                                             : (protocol == kProtocolNumberXT ? kProtocolXTBit : 0);
}

struct DirectoryEntry {
    std::string process;
    std::string service;
    std::uint8_t protocols = kProtocolLegacyBit;
    std::uint16_t port = 0;
    std::vector<std::uint16_t> list1;
    std::vector<std::uint16_t> list2;
    std::string text1;
    std::string text2;
    Bytes data;
};

// One entry's fields in the order above; the XT listing carries entries in the same form.
void WriteDirectoryEntry(ByteWriter& w, const DirectoryEntry& e);
// False when the reader failed (on this entry or before).
bool ReadDirectoryEntry(ByteReader& r, DirectoryEntry& e);

Bytes EncodeDirectoryListing(const std::vector<DirectoryEntry>& entries);
// False (out unchanged) when the body is not exactly one well-formed listing.
bool DecodeDirectoryListing(const Bytes& body, std::vector<DirectoryEntry>& out);

}  // namespace transport::wire
