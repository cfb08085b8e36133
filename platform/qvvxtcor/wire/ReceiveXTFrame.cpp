#include "platform/qvvxtcor/wire/ReceiveXTFrame.h"

namespace qvvxtcor::wire {

namespace {
constexpr std::int32_t kTimeout = static_cast<std::int32_t>(0x800705B4u);
constexpr std::int32_t kPeerClosed = static_cast<std::int32_t>(0x800704CAu);
constexpr std::int32_t kNotConnected = static_cast<std::int32_t>(0x80072749u);
}  // namespace

std::int32_t ReceiveXTFrame(sksock::net::TcpSocket& sock, XTFrameReader& reader, XTFrame& out,
                            std::chrono::steady_clock::time_point deadline)
{
    std::uint8_t buffer[4096];
    for (;;) {
        if (reader.Next(out))
            return 0;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return kTimeout;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        int ready = sock.WaitReadable(static_cast<std::uint32_t>(left));
        if (ready == 0)
            continue;
        std::int32_t code = 0;
        long got = ready < 0 ? -1 : sock.Receive(buffer, sizeof buffer, code);
        if (got < 0)
            return code != 0 ? code : kNotConnected;
        if (got == 0)
            return kPeerClosed;
        reader.Feed(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace qvvxtcor::wire
