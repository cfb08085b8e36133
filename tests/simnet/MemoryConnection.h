// A connection that keeps what a service sends, for driving handlers without sockets.
#pragma once

#include "simnet/ServiceHandler.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace simnet_test {

class MemoryConnection : public simnet::Connection {
public:
    explicit MemoryConnection(std::uint64_t id = 1)
        : id_(id)
    {
    }

    bool Send(const simnet::Bytes& message) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (closed_)
            return false;
        sent_.push_back(message);
        return true;
    }
    void Close() override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        closed_ = true;
    }
    std::uint64_t Id() const override { return id_; }

    // Takes what was sent since the last call.
    std::vector<simnet::Bytes> TakeSent()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<simnet::Bytes> out;
        out.swap(sent_);
        return out;
    }

private:
    const std::uint64_t id_;
    std::mutex mutex_;
    bool closed_ = false;
    std::vector<simnet::Bytes> sent_;
};

// Delivers one message to a handler and answers what it sent back.
inline std::vector<simnet::Bytes> Exchange(simnet::ServiceHandler& handler,
                                           const std::shared_ptr<MemoryConnection>& connection,
                                           const simnet::Bytes& message)
{
    handler.OnMessage(connection, message);
    return connection->TakeSent();
}

}  // namespace simnet_test
