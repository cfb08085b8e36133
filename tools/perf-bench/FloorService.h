// The service the XT floors talk to through qvvxtcor.dll alone: a message of 4 bytes asks for the
// block the benchmark set (the large listing's reply bytes); any other message is echoed.
#pragma once

#include <memory>
#include <mutex>

#include "simnet/ServiceHandler.h"

namespace perfbench {

class FloorService : public simnet::ServiceHandler {
public:
    void SetBlock(simnet::Bytes block);
    void OnMessage(const simnet::ConnectionPtr& connection, const simnet::Bytes& message) override;

private:
    std::mutex mutex_;  // guards block_; never held while sending
    std::shared_ptr<const simnet::Bytes> block_;
};

}  // namespace perfbench
