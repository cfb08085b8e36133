// Creates a MachineList, runs its first refresh on the calling thread, and gives the list out only
// if that refresh succeeded.
#define QV_SOURCE "qv\\veltoXT\\machineDiscovery\\NewMachineList"

#include "qv/veltoXT/machineDiscovery/NewMachineList.h"

#include "qv/veltoXT/machineDiscovery/MachineList.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

void NewMachineList(qv::vks::RefPtr<IMachineList>& out, std::uint8_t keepConnection, std::uint32_t timeoutMs,
                    std::uint8_t /*reserved*/, std::uint32_t queryFlags, qv::vks::Status* status)
{
    qv::vks::Status scratch;
    qv::vks::Status& result = status ? *status : scratch;
    qv::vks::RefPtr<IMachineList> list(new MachineList(keepConnection != 0, timeoutMs));
    list->Refresh(queryFlags, &result);
    // Dropping the last reference runs the destructor, which closes a kept connection. out is
    // assigned either way, replacing its former content.
    if (result.Failed())
        list.reset();
    out = std::move(list);
}

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
