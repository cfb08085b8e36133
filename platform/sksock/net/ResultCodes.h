// The codes SKSOCK.dll and its transport answer with and report with their events (HRESULT form:
// negative is failure).
#pragma once

#include <cstdint>

namespace sksock {

constexpr std::int32_t Code(std::uint32_t value) { return static_cast<std::int32_t>(value); }

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kNotFound = Code(0x8ABC700Au);         // machine not in the map, service not offered
constexpr std::int32_t kProtocolError = Code(0x8ABC7014u);    // the peer sent bytes that are not our protocol
constexpr std::int32_t kTimeout = Code(0x800705B4u);          // ERROR_TIMEOUT
constexpr std::int32_t kPeerClosed = Code(0x800704CAu);       // ERROR_GRACEFUL_DISCONNECT: the peer ended it
constexpr std::int32_t kAborted = Code(0x80004004u);          // E_ABORT: the caller closed the socket
constexpr std::int32_t kNotConnected = Code(0x80072749u);     // WSAENOTCONN: the connection is gone
constexpr std::int32_t kQueueFull = Code(0x80072747u);        // WSAENOBUFS: too many bytes waiting to go out
constexpr std::int32_t kInvalidArgument = Code(0x80070057u);  // E_INVALIDARG
constexpr std::int32_t kNullPointer = Code(0x80004003u);      // E_POINTER
constexpr std::int32_t kNoInterface = Code(0x80004002u);      // E_NOINTERFACE
constexpr std::int32_t kOutOfMemory = Code(0x8007000Eu);      // E_OUTOFMEMORY
constexpr std::int32_t kUnexpected = Code(0x80004005u);       // E_FAIL

}  // namespace sksock
