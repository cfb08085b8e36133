// The live connections of one service, so that it can send to all of them unasked
// (change notices, class-ads requests for a query).
#pragma once

#include "simnet/ServiceHandler.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace simnet {

class ConnectionSet {
public:
    void Add(const ConnectionPtr& connection);
    void Remove(const ConnectionPtr& connection);
    std::size_t Count() const;
    // Sends to every live connection, without the set's lock held; answers how many took it.
    std::size_t Broadcast(const Bytes& message) const;

private:
    mutable std::mutex mutex_;  // guards connections_; never held while sending
    std::map<std::uint64_t, ConnectionPtr> connections_;
};

}  // namespace simnet
