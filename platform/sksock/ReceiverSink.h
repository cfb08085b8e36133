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

    // The receiver gets the connection's own buffer; a copy it keeps stays as it was.
    void OnMessage(const qv::vks::SharedBuffer& message) noexcept override;
    void OnEvent(std::int32_t event, std::int32_t code) noexcept override;

private:
    qv::veltoXT::compat::IVeltoSocketReceiver* const receiver_;
};

}  // namespace sksock
