// The codes SKSOCK.dll answers with and reports with its events (HRESULT form: negative is
// failure): the transport's own (platform/transport/ResultCodes.h) and the library's.
#pragma once

#include <cstdint>

#include "platform/transport/ResultCodes.h"

namespace sksock {

using transport::Code;
using transport::kNotConnected;
using transport::kPeerClosed;
using transport::kProtocolError;
using transport::kSuccess;
using transport::kTimeout;

constexpr std::int32_t kNotFound = Code(0x8ABC700Au);         // machine not in the map, service not offered
constexpr std::int32_t kAborted = Code(0x80004004u);          // E_ABORT: the caller closed the socket
constexpr std::int32_t kQueueFull = Code(0x80072747u);        // WSAENOBUFS: too many bytes waiting to go out
constexpr std::int32_t kInvalidArgument = Code(0x80070057u);  // E_INVALIDARG
constexpr std::int32_t kNullPointer = Code(0x80004003u);      // E_POINTER
constexpr std::int32_t kNoInterface = Code(0x80004002u);      // E_NOINTERFACE
constexpr std::int32_t kOutOfMemory = Code(0x8007000Eu);      // E_OUTOFMEMORY
constexpr std::int32_t kUnexpected = Code(0x80004005u);       // E_FAIL

}  // namespace sksock
