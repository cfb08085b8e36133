#include "qv/veltoXT/compat/ServiceQueryMap.h"

#include <utility>

#include "qv/veltoXT/compat/ServiceQuery.h"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::RefPtr;

RefPtr<IServiceQuery> ServiceQueryMap::FindOrCreate(ClientSocketManager& manager, const qv::vks::StringBase<>& machine,
                                                    qv::vks::Status& status)
{
    qv::vks::SortKey key(machine);
    auto found = queries_.find(key);
    if (found != queries_.end()) {
        status.SetSuccess();
        return RefPtr<IServiceQuery>(found->second);
    }
    RefPtr<ServiceQuery> query(new ServiceQuery(manager, machine, status));
    queries_[std::move(key)] = query.get();
    return query;
}

void ServiceQueryMap::Remove(const ServiceQuery* query) noexcept
{
    // By pointer: a key for the name could fail to allocate here, and a query is in the map at
    // most once.
    for (auto it = queries_.begin(); it != queries_.end(); ++it) {
        if (it->second == query) {
            queries_.erase(it);
            return;
        }
    }
}

std::vector<RefPtr<IXTServiceQuery>> ServiceQueryMap::DetachAll()
{
    std::vector<RefPtr<IXTServiceQuery>> xtQueries;
    for (auto& entry : queries_) {
        RefPtr<IXTServiceQuery> xtQuery = entry.second->DetachManager();
        if (xtQuery)
            xtQueries.push_back(std::move(xtQuery));
    }
    queries_.clear();
    return xtQueries;
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
