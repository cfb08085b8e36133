#include "qv/veltoXT/compat/ServiceQueryWaiter.h"

#include "qv/vks/Status.h"

namespace qv {
namespace veltoXT {
namespace compat {

ServiceQueryWaiter::ServiceQueryWaiter(IServiceQuery& query)
    : query_(&query),
      news_(false, false)
{
    // A failed registration only costs the waiter its early wake-ups.
    qv::vks::Status status;
    query_->RegisterEvent(news_, status);
}

ServiceQueryWaiter::~ServiceQueryWaiter() { query_->UnregisterEvent(news_); }

bool ServiceQueryWaiter::Wait(std::uint32_t milliseconds) { return news_.Wait(milliseconds); }

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
