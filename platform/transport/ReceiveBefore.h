// Receiving on a blocking socket with a deadline: the loop under both libraries' frame waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/transport/TcpSocket.h"

namespace transport {

// Waits until bytes arrive or the deadline passes and receives up to size of them: the count,
// or -1 with code kTimeout, kPeerClosed (the peer closed), a socket error or kNotConnected.
long ReceiveBefore(TcpSocket& sock, std::uint8_t* data, std::size_t size,
                   std::chrono::steady_clock::time_point deadline, std::int32_t& code);

}  // namespace transport
