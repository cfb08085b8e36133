#include "simnet/PassiveService.h"

#include <utility>

namespace simnet {

void PassiveService::OnMessage(const ConnectionPtr& connection, const Bytes& message)
{
    ServiceRequest entry;
    entry.connection = connection->Id();
    entry.type = message.empty() ? 0 : message[0];
    entry.malformed = message.empty();
    entry.raw = message;
    try {
        log_.Add(std::move(entry));
    } catch (...) {
        // Out of memory: the entry is lost, the service carries on.
    }
}

}  // namespace simnet
