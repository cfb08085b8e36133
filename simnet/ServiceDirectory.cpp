/*
 * Answers directory queries over TCP in one of two wire formats, fixed at construction. The
 * acceptor hands each connection to Serve, which checks the preface where the format has one, then
 * alternates between receiving a query and answering it. An answer is the raw override when one is
 * set, otherwise the encoded listing, cached under the owner's version number. The test settings
 * are read again for each query, so a change also reaches connections already open. The mutex is
 * released before anything is sent or the provider is called.
 */
#include "simnet/ServiceDirectory.h"

#include <thread>

#include "platform/qvvxtcor/wire/XTListing.h"
#include "platform/transport/ReceiveFrame.h"

#include <chrono>
#include <type_traits>

namespace simnet {

using transport::wire::FrameKind;

void ServiceDirectory::Start()
{
    if (acceptor_.Running())
        return;
    acceptor_.Start(address_, lastPort_, [this](const Acceptor::Socket& s) { Serve(s); });
    // Keeping the port actually bound makes a later Start ask for the same one; before the first
    // run lastPort_ is 0.
    lastPort_ = acceptor_.Port();
}

void ServiceDirectory::SetRawAnswer(std::optional<transport::wire::Bytes> bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rawAnswer_ = std::move(bytes);
}

bool ServiceDirectory::ReceivePreface(const Acceptor::Socket& socket)
{
    if (wire_ == Wire::Legacy)
        return true;
    std::uint8_t preface[qvvxtcor::wire::kPrefaceSize];
    std::size_t have = 0;
    // TCP may deliver the preface in pieces. Only the missing bytes are asked for, so a query sent
    // right behind the preface stays in the socket for the frame reader. The wait starts afresh
    // for each piece.
    while (have < sizeof preface) {
        if (socket->WaitReadable(kFirstQueryMs) <= 0)
            return false;
        std::int32_t code = 0;
        long got = socket->Receive(preface + have, sizeof preface - have, code);
        if (got <= 0)
            return false;
        have += static_cast<std::size_t>(got);
    }
    return qvvxtcor::wire::IsPreface(preface);
}

template <class Reader, class Frame>
bool ServiceDirectory::ReceiveQuery(const Acceptor::Socket& socket, Reader& reader, std::uint32_t waitMs)
{
    // One deadline covers the whole frame, so a query that trickles in does not extend its own
    // time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    Frame query;
    if (transport::ReceiveFrame(*socket, reader, query, deadline) != 0)
        return false;
    // The two frame types name their kind field differently, so only the matching branch may be
    // compiled. A frame of another kind gives false, which ends the connection.
    if constexpr (std::is_same_v<Frame, transport::wire::Frame>)
        return query.kind == static_cast<std::uint8_t>(FrameKind::DirectoryQuery);
    else
        return query.type == static_cast<std::uint8_t>(qvvxtcor::wire::XTKind::DirectoryQuery);
}

void ServiceDirectory::Serve(const Acceptor::Socket& socket)
{
    if (!ReceivePreface(socket))
        return;
    if (wire_ == Wire::Legacy) {
        // The reader lives as long as the connection, because bytes of the next query may arrive
        // together with the current one.
        transport::wire::FrameReader reader;
        ServeQueries(socket, [&](std::uint32_t waitMs) {
            return ReceiveQuery<transport::wire::FrameReader, transport::wire::Frame>(socket, reader, waitMs);
        });
    } else {
        qvvxtcor::wire::XTFrameReader reader;
        ServeQueries(socket, [&](std::uint32_t waitMs) {
            return ReceiveQuery<qvvxtcor::wire::XTFrameReader, qvvxtcor::wire::XTFrame>(socket, reader, waitMs);
        });
    }
}

void ServiceDirectory::ServeQueries(const Acceptor::Socket& socket, const std::function<bool(std::uint32_t)>& receive)
{
    // The first query is due at once; later ones may follow while the client keeps the
    // connection, until it closes, the idle time-out passes or the directory stops.
    for (std::uint32_t waitMs = kFirstQueryMs; receive(waitMs); waitMs = kIdleMs) {
        if (!Answer(socket) || oneQuery_)
            return;
    }
}

bool ServiceDirectory::Answer(const Acceptor::Socket& socket)
{
    // Counted before the delay and the silent check, so queries that get no answer are included.
    ++requests_;
    if (const long long delay = delayMs_; delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (silent_) {
        // Hold the connection until the client gives up or the directory stops.
        std::uint8_t sink[256];
        std::int32_t code = 0;
        while (socket->Receive(sink, sizeof sink, code) > 0) {
        }
        return false;
    }
    std::optional<transport::wire::Bytes> raw;
    {
        // Copied under the lock, so that a slow client cannot hold up SetRawAnswer during the
        // send.
        std::lock_guard<std::mutex> lock(mutex_);
        raw = rawAnswer_;
    }
    if (raw) {
        // Bytes as they are end the conversation: what follows them is not a directory's.
        socket->SendAll(raw->data(), raw->size());
        return false;
    }
    const auto listing = Listing();
    return socket->SendAll(listing->data(), listing->size()) == 0;
}

transport::wire::Bytes ServiceDirectory::EncodeListing() const
{
    return wire_ == Wire::Legacy ? transport::wire::EncodeFrame(FrameKind::DirectoryListing,
                                                                transport::wire::EncodeDirectoryListing(provider_()))
                                 : qvvxtcor::wire::EncodeXTFrame(qvvxtcor::wire::XTKind::DirectoryListing,
                                                                 qvvxtcor::wire::EncodeXTListing(provider_()));
}

std::shared_ptr<const transport::wire::Bytes> ServiceDirectory::Listing()
{
    // Without a version nothing tells whether a kept answer is stale, so each query encodes the
    // listing anew.
    if (!version_)
        return std::make_shared<const transport::wire::Bytes>(EncodeListing());
    // Read before the listing is built: a change made meanwhile leaves the kept answer under the
    // older version, so the next query builds it again.
    const std::uint64_t version = version_();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kept_ && keptVersion_ == version)
            return kept_;
    }
    // Two threads may both build the same version here; that costs time but not correctness.
    auto built = std::make_shared<const transport::wire::Bytes>(EncodeListing());
    std::lock_guard<std::mutex> lock(mutex_);
    // A slower thread must not replace a newer answer: if it read version 4 while another has
    // stored version 5, 4 >= 5 fails and the kept one stays. The slower thread still sends what it
    // built.
    if (!kept_ || version >= keptVersion_) {
        kept_ = built;
        keptVersion_ = version;
    }
    return built;
}

}  // namespace simnet
