// Result codes of the browser, its connections and the compatibility layer (0x8ABC00xx and
// 0x8ABC01xx), and of the compatibility layer with the XT library (0x8ABC50xx), as they appear in
// a Status or a browse's HRESULT. The support library's codes and the generic Windows ones are
// named in their own headers and brought in here for the layer's use.
#pragma once

#include <cstdint>

#include "qv/vks/Status.h"
#include "qv/vks/exception/ResultCodes.h"
#include "qv/vks/osdep/WindowsResultCodes.h"

namespace qv {
namespace veltoXT {
namespace compat {

// Operation not available in the socket's mode, or a non-blocking send while another is pending.
constexpr std::uint32_t kCodeWrongMode = 0x8ABC0003u;
// No reply, or no answer of a service query, in time.
constexpr std::uint32_t kCodeTimedOut = 0x8ABC0009u;
// Not connected: no adapter yet, no connection made in time, or the connection was lost.
constexpr std::uint32_t kCodeNotConnected = 0x8ABC0010u;
// The service lookup found no usable service.
constexpr std::uint32_t kCodeServiceNotFound = 0x8ABC0011u;

// Browse paths that do not parse (the parser's codes in brackets).
constexpr std::uint32_t kCodePathNoMachine = 0x8ABC0022u;         // no machine name after "\\" (3)
constexpr std::uint32_t kCodePathBadMachineStart = 0x8ABC0023u;   // bad first character of a machine name (13)
constexpr std::uint32_t kCodePathMachineNotEnded = 0x8ABC0024u;   // machine name not followed by "\" (7)
constexpr std::uint32_t kCodePathNoProcess = 0x8ABC0025u;         // no process name after the machine (4)
constexpr std::uint32_t kCodePathBadProcess = 0x8ABC0026u;        // bad character in the process name (9)
constexpr std::uint32_t kCodePathNoItem = 0x8ABC0027u;            // no item path after the process (2)
constexpr std::uint32_t kCodePathBadDots = 0x8ABC0028u;           // bad ".." form, or text left over (11)
constexpr std::uint32_t kCodePathEmptyName = 0x8ABC0030u;         // empty unquoted name (12)
constexpr std::uint32_t kCodePathPastEnd = 0x8ABC0100u;           // position past the end (6)
constexpr std::uint32_t kCodePathThreeBackslashes = 0x8ABC0101u;  // three backslashes at the start (5)
constexpr std::uint32_t kCodePathEmptyComponent = 0x8ABC0102u;    // a separator followed by "\" or "." (8)
constexpr std::uint32_t kCodePathBadLocalMachine = 0x8ABC0103u;   // bad local-machine form (10)
constexpr std::uint32_t kCodePathUnclosedQuote = 0x8ABC0104u;     // quoted name without its closing quote (14)

// XT: a property value that is not an address.
constexpr std::uint32_t kCodeXTBadAddress = 0x8ABC5000u;
// XT: the peer is not connected (shown to owners as kCodeNotConnected). The machine list also
// answers it for a refresh that found nothing but the local machine.
constexpr std::uint32_t kCodeXTNotConnected = 0x8ABC5003u;
// XT: the send would block.
constexpr std::uint32_t kCodeXTWouldBlock = 0x8ABC5004u;
// XT: a message type this layer does not carry.
constexpr std::uint32_t kCodeXTBadMessageType = 0x8ABC5005u;
// The socket is closed.
constexpr std::uint32_t kCodeSocketClosed = 0x8ABC5007u;

using qv::vks::exception::kCodeInvalidArgument;
using qv::vks::exception::kCodeInvalidOperation;  // an adapter has no owner to give
using qv::vks::exception::kCodeNoManager;
using qv::vks::osdep::kCodeAbort;  // the last status of a closed socket
using qv::vks::osdep::kCodeFail;   // the starting value of working statuses
using qv::vks::osdep::kCodeNotImplemented;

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
