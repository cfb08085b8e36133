// A wait for news of one machine's service query: an event of the waiter's own, registered with
// the query for the waiter's life, which the query's libraries set on their threads when an
// answer or a failure arrives. Used by one thread at a time.
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/IServiceQuery.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/osdep/Event.h"

namespace qv {
namespace veltoXT {
namespace compat {

class ServiceQueryWaiter {
public:
    // Takes CompatLock for the registration; the destructor takes it to unregister.
    explicit ServiceQueryWaiter(IServiceQuery& query);
    ~ServiceQueryWaiter();
    ServiceQueryWaiter(const ServiceQueryWaiter&) = delete;
    ServiceQueryWaiter& operator=(const ServiceQueryWaiter&) = delete;

    // True when the query had news since the last wait, within milliseconds. A waiter whose
    // registration failed learns nothing and waits the whole time.
    bool Wait(std::uint32_t milliseconds);

private:
    qv::vks::RefPtr<IServiceQuery> query_;
    qv::vks::osdep::Event news_;  // auto reset
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
