#define QV_SOURCE "qv\\veltoXT\\machineDiscovery\\MachineList"

#include "qv/veltoXT/machineDiscovery/MachineList.h"

#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/machineDiscovery/LocalMachineName.h"
#include "qv/veltoXT/machineDiscovery/MachineConn.h"
#include "qv/veltoXT/machineDiscovery/RegisteredMachines.h"
#include "qv/vks/NumericCast.h"
#include "qv/vks/Vector.h"
#include "qv/vks/osdep/ReleaseAssert.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::StringBase;
using qv::vks::osdep::CriticalSectionGuard;

namespace {

constexpr std::uint32_t kRegisteredFlags = 0xFFFFFFFFu;
constexpr std::uint32_t kCursorAssertLine = 109;

}  // namespace

MachineList::MachineList(bool keepConnection, std::uint32_t timeoutMs)
    : localMachine_(new Machine(LocalMachineName(), 0)),
      timeoutMs_(timeoutMs),
      lastIndex_(0),
      lastIt_(machines_.begin()),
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
    machines_.clear();
}

void MachineList::ResetCursor() noexcept
{
    lastIndex_ = 0;
    lastIt_ = machines_.begin();
}

void MachineList::Refresh(std::uint32_t queryFlags, Status* statusArg)
{
    Status scratch;
    Status& status = statusArg ? *statusArg : scratch;
    CriticalSectionGuard guard(lock_);

    status.SetSuccess();
    foundAny_ = false;
    localMachine_->Reset();
    machines_.clear();
    ResetCursor();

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
    for (const StringBase<>& name : names) {
        if (name.equals(localName))
            continue;
        foundAny_ = true;
        qv::vks::SortKey key(name);
        const MachineMap::iterator at = machines_.lower_bound(key);
        if (at == machines_.end() || key.compare(at->first) != 0)
            machines_.emplace_hint(at, std::move(key), RefPtr<Machine>(new Machine(name, kRegisteredFlags)));
    }
    ResetCursor();
}

void MachineList::AddMachine(Machine& entry)
{
    CriticalSectionGuard guard(lock_);
    foundAny_ = true;
    const StringBase<>& name = entry.GetName();
    if (name.equals(localMachine_->GetName())) {
        localMachine_->Merge(entry);
    } else {
        qv::vks::SortKey key(name);
        const MachineMap::iterator at = machines_.lower_bound(key);
        if (at == machines_.end() || key.compare(at->first) != 0)
            machines_.emplace_hint(at, std::move(key), RefPtr<Machine>(&entry));
        else
            at->second->Merge(entry);
    }
    ResetCursor();
}

bool MachineList::GetMachine(std::uint32_t index, IMachine** inOut)
{
    if (inOut == nullptr)
        return false;
    CriticalSectionGuard guard(lock_);
    IMachine* const held = *inOut;
    if (index == 0) {
        localMachine_->AddRef();
        *inOut = localMachine_.get();
        if (held)
            held->Release();
        return true;
    }
    *inOut = nullptr;
    if (held)
        held->Release();

    const std::uint32_t k = index - 1;
    if (k >= machines_.size())
        return false;
    if (k == lastIndex_) {
        // The cursor stays.
    } else if (k == lastIndex_ + 1) {
        if (lastIt_ != machines_.end())
            ++lastIt_;
    } else {
        lastIt_ = machines_.begin();
        for (std::uint32_t i = 0; i < k && lastIt_ != machines_.end(); ++i)
            ++lastIt_;
    }
    lastIndex_ = k;
    if (lastIt_ == machines_.end()) {
        qv::vks::osdep::ReleaseAssert("invalid lastEnumIt_ position", QV_SOURCE, kCursorAssertLine);
        ResetCursor();
        return false;
    }
    Machine* const machine = lastIt_->second.get();
    machine->AddRef();
    *inOut = machine;
    return true;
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
    for (const MachineMap::value_type& entry : machines_)
        out.push_back(RefPtr<IMachine>(entry.second.get()));
}

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
