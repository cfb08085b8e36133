#include "browser/ListMachines.h"

#include "browser/BrowseExtra.h"
#include "browser/NewBrowseString.h"
#include "qv/veltoXT/machineDiscovery/IMachine.h"
#include "qv/veltoXT/machineDiscovery/NewMachineList.h"

namespace skbrow {

namespace discovery = qv::veltoXT::machineDiscovery;

void ListMachines(qv::vks::RefPtr<discovery::IMachineList>& list, std::uint32_t classAdsTimeoutMs,
                  std::vector<OwnedBrowseRecord>& out)
{
    qv::vks::Status status;
    if (!list)
        discovery::NewMachineList(list, 1, classAdsTimeoutMs, 0, discovery::kQueryDetails, &status);
    else
        list->Refresh(discovery::kQueryDetails, &status);
    if (status.Failed() || !list)
        return;

    // One machine reference at a time, dropped by the next GetMachine or at the end.
    struct MachineRef {
        discovery::IMachine* machine = nullptr;
        ~MachineRef()
        {
            if (machine)
                machine->Release();
        }
    } ref;
    const std::uint32_t count = list->GetMachineCount();
    out.reserve(out.size() + count);
    for (std::uint32_t i = 0; i < count && list->GetMachine(i, &ref.machine); ++i) {
        wchar_t extra[16] = {};
        AppendBrowseExtraInt(L"0", ref.machine->GetFlags(), extra);
        OwnedBrowseRecord rec;
        rec->fieldMask = 0x009F;
        rec->Separator[0] = L'\\';
        rec->Separator[1] = L'\\';
        rec->Type = BrowseTypeMachine;
        rec->Name = NewBrowseString(ref.machine->GetName());
        rec->Extra = NewBrowseString(extra);
        out.push_back(std::move(rec));
    }
}

}  // namespace skbrow
