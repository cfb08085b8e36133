// Waiting for whole frames on a socket with a deadline, shared by the directory query and the
// service handshake.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/Frame.h"

namespace transport {

// Reads from sock into reader until a frame is complete or the deadline passes. 0 and the frame,
// or kTimeout, kPeerClosed, kProtocolError or a socket error.
std::int32_t ReceiveFrame(TcpSocket& sock, wire::FrameReader& reader, wire::Frame& out,
                          std::chrono::steady_clock::time_point deadline);

}  // namespace transport
