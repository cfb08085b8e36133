/*
 * Alternates between asking the reader for a frame and feeding it bytes from the socket, until a
 * frame, an error or the deadline ends the loop.
 */
#include "platform/sksock/net/FrameExchange.h"

#include "platform/sksock/net/ReceiveBefore.h"
#include "platform/sksock/net/ResultCodes.h"

namespace sksock {

std::int32_t ReceiveFrame(net::TcpSocket& sock, wire::FrameReader& reader, wire::Frame& out,
                          std::chrono::steady_clock::time_point deadline)
{
    std::uint8_t buffer[4096];
    for (;;) {
        // Asked before receiving, since an earlier read may have brought more than one frame.
        if (reader.Next(out))
            return kSuccess;
        if (reader.Failed())
            return kProtocolError;
        std::int32_t code = kSuccess;
        long got = net::ReceiveBefore(sock, buffer, sizeof buffer, deadline, code);
        if (got < 0)
            return code;
        reader.Feed(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace sksock
