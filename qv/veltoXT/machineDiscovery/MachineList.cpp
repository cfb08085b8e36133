#define QV_SOURCE "qv\\veltoXT\\machineDiscovery\\MachineList"

#include "qv/veltoXT/machineDiscovery/MachineList.h"

#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/machineDiscovery/LocalMachineName.h"
#include "qv/veltoXT/machineDiscovery/MachineConn.h"
#include "qv/veltoXT/machineDiscovery/RegisteredMachines.h"
#include "qv/vks/NumericCast.h"
#include "qv/vks/Vector.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::StringBase;
using qv::vks::osdep::CriticalSectionGuard;

namespace {

constexpr std::uint32_t kRegisteredFlags = 0xFFFFFFFFu;

}  // namespace

MachineList::MachineList(bool keepConnection, std::uint32_t timeoutMs)
    : localMachine_(new Machine(LocalMachineName(), 0)),
      timeoutMs_(timeoutMs),
      keepConnection_(keepConnection),
      foundAny_(false)
{
}

MachineList::~MachineList()
{
    CriticalSectionGuard guard(lock_);
    if (connection_) {
        connection_->Close();
        connection_.reset();
    }
    managerRef_.reset();
    localMachine_.reset();
    machines_.Clear();
}

void MachineList::Refresh(std::uint32_t queryFlags, Status* statusArg)
{
    Status scratch;
    Status& status = statusArg ? *statusArg : scratch;
    CriticalSectionGuard guard(lock_);

    status.SetSuccess();
    foundAny_ = false;
    localMachine_->Reset();
    machines_.Restart();

    Status connStatus;
    connStatus.SetFailure(compat::kCodeFail);
    if (!connection_) {
        if (!managerRef_) {
            Status managerStatus;
            managerRef_ = compat::AcquireClientSocketManager(managerStatus);
        }
        RefPtr<MachineConn> connection(new MachineConn(timeoutMs_));
        connection->Connect(&connStatus);
        if (connStatus.Succeeded())
            connection_ = std::move(connection);
    } else {
        connStatus.SetSuccess();
    }

    if (connection_)
        connection_->Query(queryFlags, &status);

    AddRegisteredMachines();
    if (connStatus.Succeeded())
        connection_->Collect(this, &connStatus);
    machines_.ReleasePrevious();

    if (!foundAny_) {
        if (connStatus.Succeeded())
            status.SetFailure(compat::kCodeXTNotConnected);
        else
            status = connStatus;
    }

    if (!keepConnection_ && connection_) {
        connection_->Close();
        connection_.reset();
    }
}

void MachineList::AddRegisteredMachines()
{
    qv::vks::StringVector names;
    ZRP_GetBrowserMachines(names);
    const StringBase<>& localName = localMachine_->GetName();
    machines_.Reserve(names.size());
    for (const StringBase<>& name : names) {
        if (name.equals(localName))
            continue;
        foundAny_ = true;
        // A later registration of a name merges nothing into the first: both carry every flag
        // and no details.
        machines_.Append(RefPtr<Machine>(new Machine(name, kRegisteredFlags)));
    }
    machines_.Settle();
}

void MachineList::AddMachine(Machine& entry)
{
    CriticalSectionGuard guard(lock_);
    foundAny_ = true;
    if (entry.GetName().equals(localMachine_->GetName())) {
        localMachine_->Merge(entry);
        return;
    }
    machines_.Append(RefPtr<Machine>(&entry));
    machines_.Settle();
}

void MachineList::AddMachines(const ReceivedMachines& entries)
{
    CriticalSectionGuard guard(lock_);
    if (entries.empty())
        return;
    foundAny_ = true;
    const StringBase<>& localName = localMachine_->GetName();
    machines_.Reserve(entries.size());
    for (const RefPtr<Machine>& entry : entries) {
        if (entry->GetName().equals(localName))
            localMachine_->Merge(*entry);
        else
            machines_.Append(entry);
    }
    machines_.Settle();
}

bool MachineList::GetMachine(std::uint32_t index, IMachine** inOut)
{
    if (inOut == nullptr)
        return false;
    CriticalSectionGuard guard(lock_);
    IMachine* const held = *inOut;
    IMachine* machine = nullptr;
    if (index == 0)
        machine = localMachine_.get();
    else if (index - 1 < machines_.size())
        machine = machines_.at(index - 1);
    if (machine)
        machine->AddRef();
    *inOut = machine;
    if (held)
        held->Release();
    return machine != nullptr;
}

std::uint32_t MachineList::GetMachineCount()
{
    CriticalSectionGuard guard(lock_);
    return qv::vks::NumericCast<std::uint32_t>(machines_.size() + 1);
}

void MachineList::GetMachines(MachineVector& out)
{
    out.clear();
    CriticalSectionGuard guard(lock_);
    out.reserve(qv::vks::NumericCast<std::uint32_t>(machines_.size() + 1));
    out.push_back(RefPtr<IMachine>(localMachine_.get()));
    for (std::size_t i = 0; i < machines_.size(); ++i)
        out.push_back(RefPtr<IMachine>(machines_.at(i)));
}

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
