#include "simnet/ServiceDirectory.h"

#include <thread>

#include "platform/qvvxtcor/wire/XTListing.h"
#include "platform/transport/ReceiveFrame.h"

#include <chrono>

namespace simnet {

using transport::wire::FrameKind;

void ServiceDirectory::Start()
{
    if (acceptor_.Running())
        return;
    acceptor_.Start(address_, lastPort_, [this](const Acceptor::Socket& s) { Serve(s); });
    lastPort_ = acceptor_.Port();
}

void ServiceDirectory::SetRawAnswer(std::optional<transport::wire::Bytes> bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rawAnswer_ = std::move(bytes);
}

bool ServiceDirectory::ReceiveQuery(const Acceptor::Socket& socket)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    if (wire_ == Wire::Legacy) {
        transport::wire::FrameReader reader;
        transport::wire::Frame query;
        return transport::ReceiveFrame(*socket, reader, query, deadline) == 0 &&
               query.kind == static_cast<std::uint8_t>(FrameKind::DirectoryQuery);
    }
    // The preface, then the query, in XT framing.
    qvvxtcor::wire::XTFrameReader reader;
    qvvxtcor::wire::XTFrame query;
    std::uint8_t preface[qvvxtcor::wire::kPrefaceSize];
    std::size_t have = 0;
    while (have < sizeof preface) {
        if (socket->WaitReadable(5000) <= 0)
            return false;
        std::int32_t code = 0;
        long got = socket->Receive(preface + have, sizeof preface - have, code);
        if (got <= 0)
            return false;
        have += static_cast<std::size_t>(got);
    }
    return qvvxtcor::wire::IsPreface(preface) && transport::ReceiveFrame(*socket, reader, query, deadline) == 0 &&
           query.type == static_cast<std::uint8_t>(qvvxtcor::wire::XTKind::DirectoryQuery);
}

void ServiceDirectory::Serve(const Acceptor::Socket& socket)
{
    if (!ReceiveQuery(socket))
        return;
    ++requests_;
    if (const long long delay = delayMs_; delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (silent_) {
        // Hold the connection until the client gives up or the directory stops.
        std::uint8_t sink[256];
        std::int32_t code = 0;
        while (socket->Receive(sink, sizeof sink, code) > 0) {
        }
        return;
    }
    std::optional<transport::wire::Bytes> raw;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        raw = rawAnswer_;
    }
    if (raw) {
        socket->SendAll(raw->data(), raw->size());
        return;
    }
    auto listing = wire_ == Wire::Legacy
                       ? transport::wire::EncodeFrame(FrameKind::DirectoryListing,
                                                      transport::wire::EncodeDirectoryListing(provider_()))
                       : qvvxtcor::wire::EncodeXTFrame(qvvxtcor::wire::XTKind::DirectoryListing,
                                                       qvvxtcor::wire::EncodeXTListing(provider_()));
    socket->SendAll(listing.data(), listing.size());
}

}  // namespace simnet
