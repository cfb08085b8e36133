#include "simnet/ServiceDirectory.h"

#include "platform/sksock/net/FrameExchange.h"

#include <chrono>

namespace simnet {

using sksock::wire::FrameKind;

void ServiceDirectory::Start()
{
    if (acceptor_.Running())
        return;
    acceptor_.Start(lastPort_, [this](const Acceptor::Socket& s) { Serve(s); });
    lastPort_ = acceptor_.Port();
}

void ServiceDirectory::SetRawAnswer(std::optional<sksock::wire::Bytes> bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rawAnswer_ = std::move(bytes);
}

void ServiceDirectory::Serve(const Acceptor::Socket& socket)
{
    sksock::wire::FrameReader reader;
    sksock::wire::Frame query;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    if (sksock::ReceiveFrame(*socket, reader, query, deadline) != 0 ||
        query.kind != static_cast<std::uint8_t>(FrameKind::DirectoryQuery))
        return;
    if (silent_) {
        // Hold the connection until the client gives up or the directory stops.
        std::uint8_t sink[256];
        std::int32_t code = 0;
        while (socket->Receive(sink, sizeof sink, code) > 0) {
        }
        return;
    }
    std::optional<sksock::wire::Bytes> raw;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        raw = rawAnswer_;
    }
    if (raw) {
        socket->SendAll(raw->data(), raw->size());
        return;
    }
    auto listing =
        sksock::wire::EncodeFrame(FrameKind::DirectoryListing, sksock::wire::EncodeDirectoryListing(provider_()));
    socket->SendAll(listing.data(), listing.size());
}

}  // namespace simnet
