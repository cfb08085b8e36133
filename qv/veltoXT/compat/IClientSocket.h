// The blocking part of the client socket table (slots 12-15).
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/BufferView.h"
#include "qv/veltoXT/compat/ISocketBase.h"

namespace qv {
namespace veltoXT {
namespace compat {

class IClientSocket : public ISocketBase {
public:
    // Slot 12: waits for the connection; 0xFFFFFFFF waits without limit.
    virtual void WaitForConnection(std::uint32_t timeoutMs, qv::vks::Status& status) = 0;
    // Slot 13.
    virtual void SendWait(const BufferView& data, bool waitForConnection, std::uint32_t timeoutMs,
                          qv::vks::Status& status) = 0;
    // Slot 14: slot 13 without a time-out.
    virtual void Send(const BufferView& data, bool waitForConnection, qv::vks::Status& status) = 0;
    // Slot 15.
    virtual void Flush(qv::vks::Status& status) = 0;

protected:
    ~IClientSocket() = default;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
