// Waiting for one whole XT frame on a blocking socket with a deadline: the XT directory's
// clients and the simulated network's listeners.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/qvvxtcor/wire/XTFrame.h"
#include "platform/transport/TcpSocket.h"

namespace qvvxtcor::wire {

// Reads from sock into reader until a frame is complete or the deadline passes. 0 and the frame,
// 0x800705B4 on time-out, 0x800704CA when the peer closed, or a socket error.
std::int32_t ReceiveXTFrame(transport::TcpSocket& sock, XTFrameReader& reader, XTFrame& out,
                            std::chrono::steady_clock::time_point deadline);

}  // namespace qvvxtcor::wire
