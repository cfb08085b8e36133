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

void ReceiverSink::OnMessage(const qv::vks::SharedBuffer& message) noexcept
{
    // A receiver that throws costs that message only.
    try {
        if (message.empty())
            receiver_->OnMessage(qv::vks::SharedBuffer());
        else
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
