// Waiting for one whole frame on a blocking socket with a deadline, in either framing: the
// directory queries, the service handshakes and the simulated network's listeners.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/transport/ReceiveBefore.h"
#include "platform/transport/ResultCodes.h"
#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/BasicFrameReader.h"

namespace transport {

// Reads from sock into reader until a frame is complete or the deadline passes. 0 and the frame,
// or kTimeout, kPeerClosed, kNotConnected, kProtocolError (the reader failed) or a socket error.
template <class Header>
std::int32_t ReceiveFrame(TcpSocket& sock, wire::BasicFrameReader<Header>& reader, typename Header::Frame& out,
                          std::chrono::steady_clock::time_point deadline)
{
    std::uint8_t buffer[4096];
    for (;;) {
        if (reader.Next(out))
            return kSuccess;
        if (reader.Failed())
            return kProtocolError;
        std::int32_t code = kSuccess;
        long got = ReceiveBefore(sock, buffer, sizeof buffer, deadline, code);
        if (got < 0)
            return code;
        reader.Feed(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace transport
