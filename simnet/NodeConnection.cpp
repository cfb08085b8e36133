#include "simnet/NodeConnection.h"

#include "platform/qvvxtcor/wire/XTFrame.h"
#include "platform/transport/wire/Frame.h"

namespace simnet {

namespace {
std::atomic<std::uint64_t> g_nextId{1};
}  // namespace

NodeConnection::NodeConnection(std::shared_ptr<transport::TcpSocket> socket, Framing framing)
    : socket_(std::move(socket)),
      id_(g_nextId++),
      framing_(framing)
{
}

Bytes NodeConnection::Frame(const Bytes& message) const
{
    if (framing_ == Framing::XT) {
        if (message.size() > qvvxtcor::wire::kMaxPayload)
            return Bytes();
        return qvvxtcor::wire::EncodeXTFrame(kXTServiceMessageType, message.data(), message.size());
    }
    if (message.size() > transport::wire::kMaxFrameBody)
        return Bytes();
    return transport::wire::EncodeFrame(transport::wire::FrameKind::Data, message);
}

bool NodeConnection::Send(const Bytes& message)
{
    const Bytes frame = Frame(message);
    return !frame.empty() && SendRaw(frame);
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
