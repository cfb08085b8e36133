#include "platform/sksock/DirectoryClient.h"

#include "platform/transport/ReceiveFrame.h"
#include "platform/sksock/ResultCodes.h"

#include <chrono>

namespace sksock {

std::int32_t FetchDirectory(const transport::Endpoint& directory, std::uint32_t timeoutMs,
                            std::vector<transport::wire::DirectoryEntry>& out)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::int32_t code = kSuccess;
    transport::TcpSocket sock = transport::TcpSocket::Connect(directory, timeoutMs, code);
    if (!sock.Valid())
        return code;
    transport::wire::Bytes query = transport::wire::EncodeFrame(transport::wire::FrameKind::DirectoryQuery, nullptr, 0);
    code = sock.SendAll(query.data(), query.size());
    if (code != kSuccess)
        return code;
    transport::wire::FrameReader reader;
    transport::wire::Frame frame;
    code = transport::ReceiveFrame(sock, reader, frame, deadline);
    if (code != kSuccess)
        return code;
    if (frame.kind != static_cast<std::uint8_t>(transport::wire::FrameKind::DirectoryListing) ||
        !transport::wire::DecodeDirectoryListing(frame.body, out))
        return kProtocolError;
    return kSuccess;
}

}  // namespace sksock
