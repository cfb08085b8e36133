// A service the browser never talks to ("MARLOCK", "AlarmServer", ...): it accepts connections,
// logs what arrives and answers nothing.
#pragma once

#include "simnet/RequestLog.h"
#include "simnet/ServiceHandler.h"

namespace simnet {

class PassiveService : public ServiceHandler {
public:
    void OnMessage(const ConnectionPtr& connection, const Bytes& message) override;
    const RequestLog& Requests() const { return log_; }

private:
    RequestLog log_;
};

}  // namespace simnet
