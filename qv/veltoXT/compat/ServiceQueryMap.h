// The manager's shared service queries, one per machine (names compared without case). The map
// points at each query without a reference; a query takes itself out when it is destroyed.
// Guarded by CompatLock: every member is called with it held.
#pragma once

#include <map>
#include <vector>

#include "qv/veltoXT/compat/IServiceQuery.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/SortKey.h"
#include "qv/vks/Status.h"
#include "qv/vks/StringBase.h"

namespace qv {
namespace veltoXT {
namespace compat {

class ClientSocketManager;
class ServiceQuery;

class ServiceQueryMap {
public:
    // The query for the machine (reference added), made for manager when there is none.
    qv::vks::RefPtr<IServiceQuery> FindOrCreate(ClientSocketManager& manager, const qv::vks::StringBase<>& machine,
                                                qv::vks::Status& status);
    // Takes query out (by the query itself, when it is destroyed).
    void Remove(const ServiceQuery* query) noexcept;
    // The manager is going away: every query forgets it, and the map empties. Answers the XT
    // queries the manager must unregister from its wake event, after leaving CompatLock.
    std::vector<qv::vks::RefPtr<IXTServiceQuery>> DetachAll();

private:
    std::map<qv::vks::SortKey, ServiceQuery*> queries_;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
