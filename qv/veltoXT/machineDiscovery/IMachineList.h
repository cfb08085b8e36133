// The machines that can be browsed: the local machine (always index 0), the registered machines
// and the machines the local class-ads service advertises, one entry per name (names compared
// ignoring case), entries after index 0 in alphabetical order ignoring case.
#pragma once

#include <cstdint>

#include "qv/veltoXT/machineDiscovery/IMachine.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/Status.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

// The bit of Refresh's queryFlags that asks the class-ads service for details.
constexpr std::uint32_t kQueryDetails = 0x1;

// Every operation takes the list's lock; a Refresh holds it for its whole run, including the wait
// for the class-ads reply, so readers on other threads wait until it ends.
class IMachineList : public qv::vks::RefCountedInterface<IMachineList> {
public:
    // Slot 2: the machine at index into *inOut with a reference added, releasing what *inOut held;
    // false, with *inOut null, past the last index. Walking 0, 1, 2, ... costs one step each.
    virtual bool GetMachine(std::uint32_t index, IMachine** inOut) = 0;
    // Slot 3: the number of machines, the local one included.
    virtual std::uint32_t GetMachineCount() = 0;
    // Slot 4: out is emptied, then holds every machine in index order, each with a reference.
    virtual void GetMachines(MachineVector& out) = 0;
    // Slot 5: rebuilds the list; queryFlags kQueryDetails asks the service for details. The outcome goes
    // into *status: 0x8ABC5003 when nothing was found besides the local machine, the
    // connection's failure when that failed too (for example 0x8ABC0009, no reply in time).
    virtual void Refresh(std::uint32_t queryFlags, qv::vks::Status* status) = 0;

protected:
    ~IMachineList() = default;
};

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
