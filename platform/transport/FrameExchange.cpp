#include "platform/transport/FrameExchange.h"

#include "platform/transport/ReceiveBefore.h"
#include "platform/transport/ResultCodes.h"

namespace transport {

std::int32_t ReceiveFrame(TcpSocket& sock, wire::FrameReader& reader, wire::Frame& out,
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
