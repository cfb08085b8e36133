// One query to a machine's service directory, in either framing, over the connection kept to it
// when there is one (platform/transport/KeptConnections.h) or a new one. A directory serves
// further queries on a connection until the client closes it; one that closes after each answer
// is served as well: a kept connection found closed or reset is replaced by a new one, once,
// and the caller never sees the loss.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/transport/KeptConnections.h"
#include "platform/transport/ReceiveFrame.h"
#include "platform/transport/wire/ByteWriter.h"

namespace transport {

// Sends query (after opening, on a new connection: the stream's preface, if any) and reads one
// frame within timeoutMs. 0 and the frame, or the failure of the last attempt: kTimeout,
// kProtocolError, kPeerClosed or a socket error. A connection that answered with exactly one
// frame is kept for the next query.
template <class Header>
std::int32_t AskDirectory(KeptConnections& kept, const Endpoint& at, std::uint32_t timeoutMs,
                          const wire::Bytes& opening, const wire::Bytes& query, typename Header::Frame& answer)
{
    TcpSocket sock = kept.Take(at);
    bool reused = sock.Valid();
    for (;;) {
        std::int32_t code = kSuccess;
        wire::Bytes fresh;
        if (!reused) {
            sock = TcpSocket::Connect(at, timeoutMs, code);
            if (!sock.Valid())
                return code;
            fresh.reserve(opening.size() + query.size());
            fresh.insert(fresh.end(), opening.begin(), opening.end());
            fresh.insert(fresh.end(), query.begin(), query.end());
        }
        const wire::Bytes& out = reused ? query : fresh;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        code = sock.SendAll(out.data(), out.size());
        wire::BasicFrameReader<Header> reader;
        if (code == kSuccess)
            code = ReceiveFrame(sock, reader, answer, deadline);
        if (code == kSuccess) {
            if (reader.Buffered() == 0)
                kept.Keep(at, std::move(sock));
            return kSuccess;
        }
        // A directory that is slow or speaks wrongly is not a connection that went stale.
        if (!reused || code == kTimeout || code == kProtocolError)
            return code;
        reused = false;
        sock = TcpSocket();
    }
}

}  // namespace transport
