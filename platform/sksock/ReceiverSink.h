// Hands a connection's messages and events to the user's IVeltoSocketReceiver. Holds one COM
// reference to the receiver for its own life; a connection keeps the sink until it is closed.
#pragma once

#include "platform/sksock/ClientConnection.h"
#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "qv/vks/SharedBuffer.h"

namespace sksock {

class ReceiverSink : public ConnectionSink {
public:
    // Takes over one reference to receiver.
    explicit ReceiverSink(qv::veltoXT::compat::IVeltoSocketReceiver* receiver)
        : receiver_(receiver)
    {
    }
    ~ReceiverSink() override;
    ReceiverSink(const ReceiverSink&) = delete;
    ReceiverSink& operator=(const ReceiverSink&) = delete;

    void OnMessage(const std::uint8_t* data, std::size_t size) noexcept override;
    void OnEvent(std::int32_t event, std::int32_t code) noexcept override;

    // A delivery buffer larger than this is let go after its message.
    static constexpr std::uint32_t kKeptCapacity = 64u * 1024u;

private:
    qv::veltoXT::compat::IVeltoSocketReceiver* const receiver_;
    // Reused for the next message when the receiver kept no copy of the last one; used only on
    // the thread that delivers the connection's calls, one at a time.
    qv::vks::SharedBuffer delivery_;
};

}  // namespace sksock
