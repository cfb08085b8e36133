// The u32 that four little-endian bytes hold: the byte readers and both frame headers.
#pragma once

#include <cstdint>

namespace transport::wire {

inline std::uint32_t LoadU32LE(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace transport::wire
