// Messages the class-ads service sends, written byte by byte.
#pragma once

#include "simnet/Plant.h"
#include "simnet/ServiceHandler.h"

#include <cstdint>
#include <vector>

namespace simnet {

enum ClassAdsMessage : std::uint8_t {
    kClassAdsListPlain = 0x06,     // advertised machines without details
    kClassAdsListDetailed = 0x08,  // advertised machines with the details they have
    kClassAdsReplyCounted = 0x86,  // reply with a u32 entry count before the entries
    kClassAdsReply = 0x87,         // reply with the entries alone
    kClassAdsAsk = 0x8F,           // the service asks the client for its request
};

// A reply (0x86 or 0x87) listing the machines. Each entry: u32 length of the rest, the name
// as a wire string, u32 flags; with details, flags bit 3 set and a details block of u32 block
// length (counting itself), the detail name (u32 count + UTF-8) and the 16-byte id. Without
// details (not asked for, or the machine has none) flags bit 3 is cleared.
Bytes EncodeClassAdsReply(std::uint8_t code, const std::vector<Advertisement>& machines, bool withDetails);

}  // namespace simnet
