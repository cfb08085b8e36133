// The one mapping of a Windows Sockets error to the result codes both protocol libraries answer
// with.
#pragma once

#include <cstdint>

namespace transport {

// 0 for 0, kTimeout (ResultCodes.h) for WSAETIMEDOUT: a time-out the network stack saw is a
// time-out like the libraries' own; otherwise the HRESULT 0x8007xxxx of the error.
std::int32_t CodeFromSocketError(int wsaError);

}  // namespace transport
