/*
 * Asks a machine's directory for its services in a single exchange on a new connection: one empty
 * query frame out, one listing frame back. The first step that fails ends the exchange with its
 * code.
 */
#include "platform/sksock/DirectoryClient.h"

#include "platform/sksock/net/FrameExchange.h"
#include "platform/sksock/net/ResultCodes.h"

#include <chrono>

namespace sksock {

std::int32_t FetchDirectory(const net::Endpoint& directory, std::uint32_t timeoutMs,
                            std::vector<wire::DirectoryEntry>& out)
{
    // Taken before connecting, so the answer gets only what is left: with timeoutMs 5000 and 2000
    // ms spent connecting and sending, ReceiveFrame has 3000 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::int32_t code = kSuccess;
    net::TcpSocket sock = net::TcpSocket::Connect(directory, timeoutMs, code);
    if (!sock.Valid())
        return code;
    wire::Bytes query = wire::EncodeFrame(wire::FrameKind::DirectoryQuery, nullptr, 0);
    code = sock.SendAll(query.data(), query.size());
    if (code != kSuccess)
        return code;
    wire::FrameReader reader;
    wire::Frame frame;
    code = ReceiveFrame(sock, reader, frame, deadline);
    if (code != kSuccess)
        return code;
    if (frame.kind != static_cast<std::uint8_t>(wire::FrameKind::DirectoryListing) ||
        !wire::DecodeDirectoryListing(frame.body, out))
        return kProtocolError;
    return kSuccess;
}

}  // namespace sksock
