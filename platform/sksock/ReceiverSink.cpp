#include "platform/sksock/ReceiverSink.h"

namespace sksock {

ReceiverSink::~ReceiverSink() { receiver_->Release(); }

void ReceiverSink::OnMessage(const std::uint8_t* data, std::size_t size) noexcept
{
    // A receiver that throws, or a message that cannot be copied, costs that message only.
    try {
        qv::vks::SharedBuffer message;
        if (size != 0)
            message.append(data, static_cast<uint32_t>(size));
        receiver_->OnMessage(message);
    } catch (...) {
    }
}

void ReceiverSink::OnEvent(std::int32_t event, std::int32_t code) noexcept
{
    try {
        receiver_->OnEvent(event, code);
    } catch (...) {
    }
}

}  // namespace sksock
