// Hands a connection's messages and events to the user's IVeltoSocketReceiver. Holds one COM
// reference to the receiver for its own life; a connection keeps the sink until it is closed.
#pragma once

#include "platform/sksock/ClientConnection.h"
#include "qv/veltoXT/compat/LegacySocketLibrary.h"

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

private:
    qv::veltoXT::compat::IVeltoSocketReceiver* const receiver_;
};

}  // namespace sksock
