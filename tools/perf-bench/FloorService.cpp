/*
 * Holds the block through a shared pointer, so a reply being sent keeps its old block alive while
 * SetBlock puts in a new one.
 */
#include "FloorService.h"

namespace perfbench {

void FloorService::SetBlock(simnet::Bytes block)
{
    auto shared = std::make_shared<const simnet::Bytes>(std::move(block));
    std::lock_guard<std::mutex> lock(mutex_);
    block_ = std::move(shared);
}

void FloorService::OnMessage(const simnet::ConnectionPtr& connection, const simnet::Bytes& message)
{
    std::shared_ptr<const simnet::Bytes> block;
    if (message.size() == 4) {
        std::lock_guard<std::mutex> lock(mutex_);
        block = block_;
    }
    // Before a block is set, a 4-byte message is echoed too.
    connection->Send(block ? *block : message);
}

}  // namespace perfbench
