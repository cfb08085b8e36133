// A simulated service that answers every message with the same bytes.
#pragma once

#include "simnet/ServiceHandler.h"

namespace skbrow_test {

class EchoHandler final : public simnet::ServiceHandler {
public:
    void OnMessage(const simnet::ConnectionPtr& connection, const simnet::Bytes& message) override
    {
        connection->Send(message);
    }
};

}  // namespace skbrow_test
