// A service that answers a listing request it has answered before with the same bytes, so that
// the benchmark's in-process service does not re-encode a large listing for every round: what
// the project's figure then holds is the project's work and the transfer. Everything else goes
// to the wrapped service.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "simnet/ServiceHandler.h"

namespace perfbench {

class CachedService : public simnet::ServiceHandler {
public:
    explicit CachedService(std::shared_ptr<simnet::ServiceHandler> inner)
        : inner_(std::move(inner))
    {
    }
    void OnConnect(const simnet::ConnectionPtr& connection) override { inner_->OnConnect(connection); }
    void OnMessage(const simnet::ConnectionPtr& connection, const simnet::Bytes& message) override;
    void OnDisconnect(const simnet::ConnectionPtr& connection) override { inner_->OnDisconnect(connection); }

private:
    const std::shared_ptr<simnet::ServiceHandler> inner_;
    std::mutex mutex_;  // guards answers_; never held while sending
    std::map<simnet::Bytes, std::shared_ptr<const std::vector<simnet::Bytes>>> answers_;
};

}  // namespace perfbench
