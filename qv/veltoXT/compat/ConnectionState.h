// The connection states a ClientSocket reports to its owner.
#pragma once

#include <cstdint>

namespace qv {
namespace veltoXT {
namespace compat {

enum ConnectionState : std::uint32_t {
    kStateCreated = 0xFFFFFFFFu,  // nothing reported yet
    kStateConnectStarted = 0,     // connect sequence started
    kStateConnectStep = 1,        // second step of the connect sequence
    kStateLookupQueued = 2,       // service lookup queued
    kStateServiceFound = 4,       // adapter created and connecting
    kStateConnected = 5,          // reported by the adapter
    kStateFailed = 6,             // failed or lost; a new connect sequence follows unless closed
    kStateClosed = 7,             // final
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
