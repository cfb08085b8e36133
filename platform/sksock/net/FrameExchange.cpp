#include "platform/sksock/net/FrameExchange.h"

#include "platform/sksock/net/ResultCodes.h"

namespace sksock {

std::int32_t ReceiveFrame(net::TcpSocket& sock, wire::FrameReader& reader, wire::Frame& out,
                          std::chrono::steady_clock::time_point deadline)
{
    std::uint8_t buffer[4096];
    for (;;) {
        if (reader.Next(out))
            return kSuccess;
        if (reader.Failed())
            return kProtocolError;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return kTimeout;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        int ready = sock.WaitReadable(static_cast<std::uint32_t>(left));
        if (ready == 0)
            continue;
        std::int32_t code = kSuccess;
        long got = ready < 0 ? -1 : sock.Receive(buffer, sizeof buffer, code);
        if (got < 0)
            return code != kSuccess ? code : kNotConnected;
        if (got == 0)
            return kPeerClosed;
        reader.Feed(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace sksock
