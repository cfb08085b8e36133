// The message types spoken with the "PROCESS" and "ZEZIRIVADI_BROWSER" services (first byte).
#pragma once

#include <cstdint>

namespace skbrow {

enum : std::uint8_t {
    kMsgListProcessManager = 12,
    kMsgListItemBrowser = 14,
    kMsgResolveProcess = 16,
    kMsgRecordList17 = 17,
    kMsgRecordList19 = 19,
    kMsgChangeNotice21 = 21,
    kMsgChangeNotice23 = 23,
    kMsgResolution = 25,
    kMsgVersionOffer = 253,
    kMsgVersionChoice = 254,
};

// The record framings a service chooses in its version choice: each record alone, or each after
// a u32 length.
enum : std::uint8_t {
    kFramingPlain = 1,
    kFramingLengthPrefixed = 2,
};

}  // namespace skbrow
