// A browse request as a client sends it to the simulated services: type, u16 1, the path and, for
// 14, the item path.
#pragma once

#include <cstdint>
#include <string>

#include "simnet/WireWriter.h"

namespace simnet_test {

inline simnet::Bytes Request(std::uint8_t type, const std::wstring& path, const std::wstring* itemPath = nullptr)
{
    simnet::WireWriter w;
    w.U8(type);
    w.U16(1);
    w.WireString(path);
    if (itemPath != nullptr)
        w.WireString(*itemPath);
    return w.Take();
}

}  // namespace simnet_test
