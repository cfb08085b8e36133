// The machine list of the browse root (IMachineList).
//
// Lock order: lock_ (re-entrant) before the class-ads connection's lock, which is before the
// machines' details lock (Machine.h). lock_ is never taken from a socket callback; the connection hands its
// machines over on the refreshing thread (AddMachine), inside Refresh.
//
// Ownership: the list owns its entries, the local machine, the class-ads connection (closed by
// the refresh unless keepConnection is set, else by the destructor) and a reference on the client
// socket manager, taken by the first refresh that opens a connection and kept until destruction.
#pragma once

#include <cstdint>

#include "qv/veltoXT/machineDiscovery/IMachineList.h"
#include "qv/veltoXT/machineDiscovery/Machine.h"
#include "qv/veltoXT/machineDiscovery/ParseReply.h"
#include "qv/veltoXT/machineDiscovery/SortedMachines.h"
#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/CriticalSection.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

class MachineConn;

class MachineList final : public qv::vks::RefCountedImplementation<IMachineList, qv::vks::RefCountedThreadSafePolicy> {
public:
    // Holds only the local machine (flags 0) until the first Refresh.
    MachineList(bool keepConnection, std::uint32_t timeoutMs);

    bool GetMachine(std::uint32_t index, IMachine** inOut) override;
    std::uint32_t GetMachineCount() override;
    void GetMachines(MachineVector& out) override;
    void Refresh(std::uint32_t queryFlags, qv::vks::Status* status) override;

    // One advertised machine: merged into the local machine or the entry of the same name, else
    // added.
    void AddMachine(Machine& entry);
    // The advertised machines of one reply, in the order they came, as AddMachine one after the
    // other would add them, sorted in once. Called by the class-ads connection's Collect during
    // Refresh.
    void AddMachines(const ReceivedMachines& entries);

private:
    ~MachineList() override;

    void AddRegisteredMachines();

    qv::vks::osdep::CriticalSection lock_;
    SortedMachines machines_;                // every entry but the local machine
    qv::vks::RefPtr<Machine> localMachine_;  // never replaced
    qv::vks::RefPtr<qv::vks::IRefCounted> managerRef_;
    qv::vks::RefPtr<MachineConn> connection_;
    std::uint32_t timeoutMs_;
    bool keepConnection_;
    bool foundAny_;  // the refresh found a machine besides the bare local one
};

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
