// The "CLASSADS" service of the process "VeltoClassifieds": advertises machines. It answers the
// version offer with its configured choice and requests 0x06 (without details) and 0x08 (with
// details) with a 0x86 or 0x87 reply; it can ask its clients for their request with 0x8F.
// The transport calls OnConnect, OnMessage and OnDisconnect on its threads, concurrently for
// different connections; the controls below may be called from any thread.
#pragma once

#include "simnet/ConnectionSet.h"
#include "simnet/Plant.h"
#include "simnet/RequestLog.h"
#include "simnet/ServiceHandler.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace simnet {

class ClassAdsService : public ServiceHandler {
public:
    ClassAdsService(std::vector<Advertisement> advertised, const PlantService& config);

    void OnConnect(const ConnectionPtr& connection) override;
    void OnMessage(const ConnectionPtr& connection, const Bytes& message) override;
    void OnDisconnect(const ConnectionPtr& connection) override;

    // The machines later replies list, in this order.
    void SetAdvertised(std::vector<Advertisement> advertised);
    std::vector<Advertisement> Advertised() const;
    void SetVersionChoice(std::uint8_t version);
    // 0x86 or 0x87.
    void SetReplyCode(std::uint8_t code);
    // When set, the first request of each connection is answered with 0x8F instead of a reply.
    void SetAskFirst(bool askFirst);

    // Sends 0x8F to every connected client; answers how many.
    std::size_t AskForRequest();
    std::size_t ConnectionCount() const { return connections_.Count(); }

    const RequestLog& Requests() const { return log_; }
    RequestLog& Requests() { return log_; }

private:
    mutable std::mutex mutex_;  // guards the fields below; a leaf lock, never held while sending
    std::vector<Advertisement> advertised_;
    std::uint8_t version_;
    std::uint8_t replyCode_;
    bool askFirst_;
    std::set<std::uint64_t> asked_;  // connections whose first request was answered with 0x8F
    ConnectionSet connections_;
    RequestLog log_;
};

}  // namespace simnet
