#include "platform/qvvxtcor/wire/ReceiveXTFrame.h"

#include "platform/transport/ReceiveBefore.h"

namespace qvvxtcor::wire {

std::int32_t ReceiveXTFrame(transport::TcpSocket& sock, XTFrameReader& reader, XTFrame& out,
                            std::chrono::steady_clock::time_point deadline)
{
    std::uint8_t buffer[4096];
    for (;;) {
        if (reader.Next(out))
            return 0;
        std::int32_t code = 0;
        long got = transport::ReceiveBefore(sock, buffer, sizeof buffer, deadline, code);
        if (got < 0)
            return code;
        reader.Feed(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace qvvxtcor::wire
