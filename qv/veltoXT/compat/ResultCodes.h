// Result codes of the compatibility layer, as they appear in a Status.
#pragma once

#include <cstdint>

#include "qv/vks/Status.h"

namespace qv {
namespace veltoXT {
namespace compat {

// Operation not available in the socket's mode, or a non-blocking send while another is pending.
constexpr std::uint32_t kCodeWrongMode = 0x8ABC0003u;
// Not connected: no adapter yet, or the connection was lost.
constexpr std::uint32_t kCodeNotConnected = 0x8ABC0010u;
// The service lookup found no usable service.
constexpr std::uint32_t kCodeServiceNotFound = 0x8ABC0011u;
// XT: a property value that is not an address.
constexpr std::uint32_t kCodeXTBadAddress = 0x8ABC5000u;
// XT: the peer is not connected (shown to owners as kCodeNotConnected).
constexpr std::uint32_t kCodeXTNotConnected = 0x8ABC5003u;
// XT: the send would block.
constexpr std::uint32_t kCodeXTWouldBlock = 0x8ABC5004u;
// XT: a message type this layer does not carry.
constexpr std::uint32_t kCodeXTBadMessageType = 0x8ABC5005u;
// The socket is closed.
constexpr std::uint32_t kCodeSocketClosed = 0x8ABC5007u;
// The compatibility layer has no manager.
constexpr std::uint32_t kCodeNoManager = 0x8ABC7002u;
// Invalid operation (an adapter has no owner to give).
constexpr std::uint32_t kCodeInvalidOperation = 0x8ABC700Eu;
// Windows E_NOTIMPL.
constexpr std::uint32_t kCodeNotImplemented = 0x80004001u;
// Windows E_ABORT: the last status of a closed socket.
constexpr std::uint32_t kCodeAbort = 0x80004004u;
// Windows E_FAIL: the starting value of working statuses.
constexpr std::uint32_t kCodeFail = 0x80004005u;

// True when the status carries exactly this code.
inline bool HasCode(const qv::vks::Status& status, std::uint32_t code) noexcept
{
    return static_cast<std::uint32_t>(status.Code()) == code;
}

// A working status that starts as E_FAIL.
inline qv::vks::Status FailStatus()
{
    qv::vks::Status status;
    status.SetFailure(kCodeFail);
    return status;
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
