#include "platform/transport/ReceiveBefore.h"

#include "platform/transport/ResultCodes.h"

namespace transport {

long ReceiveBefore(TcpSocket& sock, std::uint8_t* data, std::size_t size,
                   std::chrono::steady_clock::time_point deadline, std::int32_t& code)
{
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            code = kTimeout;
            return -1;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        int ready = sock.WaitReadable(static_cast<std::uint32_t>(left));
        if (ready == 0)
            continue;
        code = kSuccess;
        long got = ready < 0 ? -1 : sock.Receive(data, size, code);
        if (got < 0) {
            if (code == kSuccess)
                code = kNotConnected;
            return -1;
        }
        if (got == 0) {
            code = kPeerClosed;
            return -1;
        }
        return got;
    }
}

}  // namespace transport
