#include "simnet/BrowseService.h"

#include "simnet/ServiceMessages.h"
#include "simnet/RequestReader.h"

namespace simnet {

BrowseService::BrowseService(std::uint8_t version)
    : version_(version)
{
}

void BrowseService::OnConnect(const ConnectionPtr& connection) { connections_.Add(connection); }

void BrowseService::OnDisconnect(const ConnectionPtr& connection)
{
    connections_.Remove(connection);
    std::lock_guard<std::mutex> guard(mutex_);
    framing_.erase(connection->Id());
}

void BrowseService::SetVersionChoice(std::uint8_t version)
{
    std::lock_guard<std::mutex> guard(mutex_);
    version_ = version;
}

std::uint8_t BrowseService::VersionChoice() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return version_;
}

std::uint8_t BrowseService::FramingFor(std::uint64_t connection) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = framing_.find(connection);
    // A connection that has made no offer yet gets the current choice. A choice of 5 is sent as 5
    // but framed as 2.
    const std::uint8_t version = it != framing_.end() ? it->second : version_;
    return version == 1 ? 1 : 2;
}

std::size_t BrowseService::SendChangeNotice(std::uint8_t type, const std::wstring& path)
{
    return connections_.Broadcast(EncodeChangeNotice(type, path));
}

void BrowseService::OnMessage(const ConnectionPtr& connection, const Bytes& message)
{
    ServiceRequest entry;
    entry.connection = connection->Id();
    entry.raw = message;
    try {
        if (message.empty()) {
            entry.malformed = true;
            log_.Add(std::move(entry));
            return;
        }
        entry.type = message[0];
        if (entry.type == kMsgVersionOffer) {
            std::uint8_t version;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                version = version_;
                framing_[entry.connection] = version;
            }
            log_.Add(std::move(entry));
            connection->Send(EncodeVersionChoice(version));
            return;
        }
        if (entry.type != kMsgListThroughProcessManager && entry.type != kMsgListThroughItemBrowser &&
            entry.type != kMsgResolveProcess) {
            log_.Add(std::move(entry));  // not a request of this protocol: ignored
            return;
        }
        RequestReader in(message);
        Request request;
        std::uint8_t type = 0;
        std::uint16_t constant = 0;
        in.U8(type);
        in.U16(constant);
        in.WireString(request.path);
        if (type == kMsgListThroughItemBrowser)
            in.WireString(request.itemPath);
        if (!in.Ok()) {
            entry.malformed = true;
            log_.Add(std::move(entry));
            return;
        }
        request.type = type;
        entry.path = request.path;
        entry.itemPath = request.itemPath;
        log_.Add(std::move(entry));
        for (const Bytes& reply : Answer(request, FramingFor(connection->Id()))) {
            if (!connection->Send(reply))
                break;
        }
    } catch (...) {
        // A reply that cannot be built (out of memory, a plant value too large for the wire)
        // is not sent; the client sees a time-out, and the transport thread carries on.
    }
}

}  // namespace simnet
