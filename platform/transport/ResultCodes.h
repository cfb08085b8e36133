// The codes the transport answers with (HRESULT form: negative is failure); SKSOCK.dll answers
// with the same ones.
#pragma once

#include <cstdint>

namespace transport {

constexpr std::int32_t Code(std::uint32_t value) { return static_cast<std::int32_t>(value); }

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kProtocolError = Code(0x8ABC7014u);  // the peer sent bytes that are not our protocol
constexpr std::int32_t kTimeout = Code(0x800705B4u);        // ERROR_TIMEOUT
constexpr std::int32_t kPeerClosed = Code(0x800704CAu);     // ERROR_GRACEFUL_DISCONNECT: the peer ended it
constexpr std::int32_t kNotConnected = Code(0x80072749u);   // WSAENOTCONN: the connection is gone

}  // namespace transport
