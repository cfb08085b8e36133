/*
 * Frames a message by the connection's fixed framing and writes it to the socket through SendRaw.
 * The first failed write marks the connection closed, and later sends then return false without
 * touching the socket.
 */
#include "simnet/NodeConnection.h"

#include "platform/qvvxtcor/wire/XTFrame.h"
#include "platform/sksock/wire/Frame.h"

namespace simnet {

namespace {
std::atomic<std::uint64_t> g_nextId{1};
}  // namespace

NodeConnection::NodeConnection(std::shared_ptr<sksock::net::TcpSocket> socket, Framing framing)
    : socket_(std::move(socket)),
      id_(g_nextId++),
      framing_(framing)
{
}

bool NodeConnection::Send(const Bytes& message)
{
    if (framing_ == Framing::XT) {
        // Every service message travels as the user's message type 221.
        if (message.size() > qvvxtcor::wire::kMaxPayload)
            return false;
        return SendRaw(qvvxtcor::wire::EncodeXTFrame(221, message.data(), message.size()));
    }
    if (message.size() > sksock::wire::kMaxFrameBody)
        return false;
    return SendRaw(sksock::wire::EncodeFrame(sksock::wire::FrameKind::Data, message));
}

bool NodeConnection::SendRaw(const Bytes& bytes)
{
    // The lock covers the whole write so two senders' frames cannot interleave on the wire.
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (closed_)
        return false;
    if (socket_->SendAll(bytes.data(), bytes.size()) != 0) {
        closed_ = true;
        socket_->Shutdown();
        return false;
    }
    return true;
}

void NodeConnection::Close()
{
    // Takes no sendMutex_, so closing need not wait for a SendAll in progress.
    closed_ = true;
    socket_->Shutdown();
}

}  // namespace simnet
