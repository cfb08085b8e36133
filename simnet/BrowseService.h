// What the "PROCESS" and "ZEZIRIVADI_BROWSER" services share: the version exchange, reading
// the browse requests, the request log and the change notices. Subclasses answer the requests.
// The transport calls OnConnect, OnMessage and OnDisconnect on its threads, concurrently for
// different connections; the controls below may be called from any thread.
#pragma once

#include "simnet/ConnectionSet.h"
#include "simnet/Plant.h"
#include "simnet/RequestLog.h"
#include "simnet/ServiceHandler.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace simnet {

// Statuses the services answer with.
constexpr std::int32_t kStatusNoSuchPath = static_cast<std::int32_t>(0x80070002);  // no listing for it
constexpr std::int32_t kStatusNotServed = static_cast<std::int32_t>(0x80004001);   // not this service's request

class BrowseService : public ServiceHandler {
public:
    void OnConnect(const ConnectionPtr& connection) override;
    void OnMessage(const ConnectionPtr& connection, const Bytes& message) override;
    void OnDisconnect(const ConnectionPtr& connection) override;

    // The version named in later VersionChoice replies (sent as given, not negotiated). A
    // connection keeps the framing of the choice it was last sent: 1 frames records with
    // version 1, any other value with version 2.
    void SetVersionChoice(std::uint8_t version);
    std::uint8_t VersionChoice() const;

    // Sends change notice 21 or 23 naming `path` to every connected client; answers how many.
    std::size_t SendChangeNotice(std::uint8_t type, const std::wstring& path);
    std::size_t ConnectionCount() const { return connections_.Count(); }

    const RequestLog& Requests() const { return log_; }
    RequestLog& Requests() { return log_; }

protected:
    explicit BrowseService(std::uint8_t version);

    struct Request {
        std::uint8_t type = 0;
        std::wstring path;
        std::wstring itemPath;
    };
    // The replies to a well-formed request 12, 14 or 16. Called without this object's lock.
    virtual std::vector<Bytes> Answer(const Request& request, std::uint8_t framing) = 0;

private:
    std::uint8_t FramingFor(std::uint64_t connection) const;

    mutable std::mutex mutex_;  // guards version_ and framing_; a leaf lock, never held while sending
    std::uint8_t version_;
    std::map<std::uint64_t, std::uint8_t> framing_;  // per connection: framing of its last choice
    ConnectionSet connections_;
    RequestLog log_;
};

}  // namespace simnet
