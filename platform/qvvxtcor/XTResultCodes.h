// The codes qvvxtcor.dll answers and reports (HRESULT form: negative is failure).
#pragma once

#include <cstdint>

#include "platform/transport/CodeFromSocketError.h"

namespace qvvxtcor {

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kBadAddress = 0x8ABC5000u;          // no IPv4 address or port to connect to
constexpr std::uint32_t kUnsupportedVersion = 0x8ABC5001u;  // "GetInterface" asked for another version
constexpr std::uint32_t kProtocolError = 0x8ABC5002u;       // the peer does not speak XT
constexpr std::uint32_t kNotConnected = 0x8ABC5003u;        // not connected, connection lost, machine unknown
constexpr std::uint32_t kWouldBlock = 0x8ABC5004u;          // a non-blocking send found the queue full
constexpr std::uint32_t kRejected = 0x8ABC5006u;            // the service refused the handshake
constexpr std::uint32_t kClosed = 0x8ABC5007u;              // the object was closed by its user
constexpr std::uint32_t kTimeout = 0x800705B4u;             // ERROR_TIMEOUT
// No such service over that protocol: the compatibility layer's own code for it, so that a lookup
// ends the same way whichever library answered.
constexpr std::uint32_t kNotFound = 0x8ABC0011u;
constexpr std::uint32_t kInvalidArgument = 0x80070057u;  // E_INVALIDARG
constexpr std::uint32_t kNullPointer = 0x80004003u;      // E_POINTER
constexpr std::uint32_t kNotImplemented = 0x80004001u;   // E_NOTIMPL
constexpr std::uint32_t kOutOfMemory = 0x8007000Eu;      // E_OUTOFMEMORY
constexpr std::uint32_t kUnexpected = 0x80004005u;       // E_FAIL

// A Windows Sockets error by the transport's mapping, in this library's unsigned form.
inline std::uint32_t CodeFromSocketError(int wsaError)
{
    return static_cast<std::uint32_t>(transport::CodeFromSocketError(wsaError));
}

}  // namespace qvvxtcor
