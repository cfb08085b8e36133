// The complete client socket table (18 slots): the facade ClientSocket and both protocol adapters
// implement it.
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/IClientSocket.h"
#include "qv/vks/SharedBuffer.h"

namespace qv {
namespace veltoXT {
namespace compat {

class IClientSocketNoBlock : public IClientSocket {
public:
    // Slot 16.
    virtual void SendNoBlock(const qv::vks::SharedBuffer& data, qv::vks::Status& status) = 0;
    // Slot 17.
    virtual void GetPendingBytes(std::uint32_t& count, qv::vks::Status& status) = 0;

protected:
    ~IClientSocketNoBlock() = default;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
