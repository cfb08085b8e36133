/*
 * Keeps connections by id and broadcasts to a copy of the list, so a slow Send does not block Add,
 * Remove or Count.
 */
#include "simnet/ConnectionSet.h"

namespace simnet {

void ConnectionSet::Add(const ConnectionPtr& connection)
{
    std::lock_guard<std::mutex> guard(mutex_);
    connections_[connection->Id()] = connection;
}

void ConnectionSet::Remove(const ConnectionPtr& connection)
{
    std::lock_guard<std::mutex> guard(mutex_);
    connections_.erase(connection->Id());
}

std::size_t ConnectionSet::Count() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return connections_.size();
}

std::size_t ConnectionSet::Broadcast(const Bytes& message) const
{
    // A connection removed after the copy is still tried, and its Send decides whether it counts.
    // Three targets with one failing give 2.
    std::vector<ConnectionPtr> targets;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& entry : connections_)
            targets.push_back(entry.second);
    }
    std::size_t sent = 0;
    for (const ConnectionPtr& c : targets) {
        if (c->Send(message))
            ++sent;
    }
    return sent;
}

}  // namespace simnet
