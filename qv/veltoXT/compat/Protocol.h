// The protocol numbers of the compatibility layer: which library serves a connection.
#pragma once

#include <cstdint>

namespace qv::veltoXT::compat {
constexpr std::uint16_t kProtocolLegacy = 1;
constexpr std::uint16_t kProtocolXT = 2;
constexpr std::uint16_t kProtocolUnknown = 0xFFFF;
}  // namespace qv::veltoXT::compat
