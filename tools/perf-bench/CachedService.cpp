/*
 * Replays a wrapped service's replies to listing requests. On a request's first arrival a recorder
 * stands in for the connection, passing each reply on and keeping a copy; later requests with
 * identical bytes get those copies.
 */
#include "CachedService.h"

#include "simnet/ServiceMessages.h"

namespace perfbench {

namespace {

// Passes sends on and keeps a copy of each.
class Recorder : public simnet::Connection {
public:
    explicit Recorder(simnet::ConnectionPtr to)
        : to_(std::move(to))
    {
    }
    bool Send(const simnet::Bytes& message) override
    {
        sent_.push_back(message);
        return to_->Send(message);
    }
    void Close() override { to_->Close(); }
    std::uint64_t Id() const override { return to_->Id(); }
    std::vector<simnet::Bytes> sent_;

private:
    simnet::ConnectionPtr to_;
};

}  // namespace

void CachedService::OnMessage(const simnet::ConnectionPtr& connection, const simnet::Bytes& message)
{
    if (message.empty() || message[0] != simnet::kMsgListThroughProcessManager) {
        inner_->OnMessage(connection, message);
        return;
    }
    // Sharing ownership lets the replies go out after the lock is released, even if another thread
    // replaces the map entry meanwhile.
    std::shared_ptr<const std::vector<simnet::Bytes>> answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = answers_.find(message);
        if (found != answers_.end())
            answer = found->second;
    }
    if (answer) {
        for (const simnet::Bytes& reply : *answer)
            connection->Send(reply);
        return;
    }
    auto recorder = std::make_shared<Recorder>(connection);
    inner_->OnMessage(recorder, message);
    std::lock_guard<std::mutex> lock(mutex_);
    // Holds what inner_ sent before its OnMessage returned, so the wrapped service must answer
    // listings within that call.
    answers_[message] = std::make_shared<const std::vector<simnet::Bytes>>(std::move(recorder->sent_));
}

}  // namespace perfbench
