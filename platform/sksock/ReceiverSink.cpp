#include "platform/sksock/ReceiverSink.h"

namespace sksock {

namespace {
namespace compat = qv::veltoXT::compat;

// Events pass to the receiver unchanged: the connection's numbers are the library's.
constexpr bool SameEvent(std::int32_t connection, std::int32_t library) { return connection == library; }
static_assert(SameEvent(ClientConnection::kLookingUp, compat::kVeltoEventLookingUp) &&
                  SameEvent(ClientConnection::kFound, compat::kVeltoEventFound) &&
                  SameEvent(ClientConnection::kTransportConnected, compat::kVeltoEventTransportConnected) &&
                  SameEvent(ClientConnection::kConnected, compat::kVeltoEventConnected) &&
                  SameEvent(ClientConnection::kLost, compat::kVeltoEventLost),
              "ClientConnection::Event follows VeltoSocketEvent");
}  // namespace

ReceiverSink::~ReceiverSink() { receiver_->Release(); }

void ReceiverSink::OnMessage(const std::uint8_t* data, std::size_t size) noexcept
{
    // A receiver that throws, or a message that cannot be copied, costs that message only.
    try {
        if (size == 0) {
            receiver_->OnMessage(qv::vks::SharedBuffer());
            return;
        }
        delivery_.clear();  // keeps the memory unless the receiver still shares the last message
        delivery_.append(data, static_cast<uint32_t>(size));
        receiver_->OnMessage(delivery_);
    } catch (...) {
    }
    if (delivery_.capacity() > kKeptCapacity)
        delivery_.reset();
}

void ReceiverSink::OnEvent(std::int32_t event, std::int32_t code) noexcept
{
    try {
        receiver_->OnEvent(event, code);
    } catch (...) {
    }
}

}  // namespace sksock
