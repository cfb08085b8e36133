// The protocol numbers of a service lookup and of a connected socket.
#pragma once

#include <cstdint>

namespace qv::veltoXT::compat {

constexpr std::uint16_t kProtocolLegacy = 1;
constexpr std::uint16_t kProtocolXT = 2;
constexpr std::uint16_t kProtocolUnknown = 0xFFFF;

}  // namespace qv::veltoXT::compat
