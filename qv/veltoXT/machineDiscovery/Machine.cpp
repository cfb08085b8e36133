#define QV_SOURCE "qv\\veltoXT\\machineDiscovery\\Machine"

#include "qv/veltoXT/machineDiscovery/Machine.h"

#include <utility>

#include "qv/vks/osdep/CriticalSection.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

using qv::vks::Guid;
using qv::vks::StringBase;
using qv::vks::osdep::CriticalSection;
using qv::vks::osdep::CriticalSectionGuard;

namespace {

// The leaf lock of every machine's details.
CriticalSection& DetailsLock()
{
    static CriticalSection lock;
    return lock;
}

// Made while the library loads, before any thread can ask for it.
CriticalSection& g_detailsLockAtLoad = DetailsLock();

Guid MakeNoMachineId()
{
    Guid id;
    id.data1 = 0x5DCB1616u;
    id.data2 = 0x8ADE;
    id.data3 = 0x4496;
    const uint8_t tail[8] = {0x8D, 0x70, 0x89, 0x5D, 0x84, 0x03, 0x4A, 0x17};
    for (int i = 0; i < 8; ++i)
        id.data4[i] = tail[i];
    return id;
}

}  // namespace

const Guid NoMachineId = MakeNoMachineId();

Machine::Machine(const StringBase<>& name, std::uint32_t flags)
    : name_(name),
      flags_(flags),
      id_(NoMachineId)
{
}

Machine::Machine(StringBase<>&& name, std::uint32_t flags)
    : name_(std::move(name)),
      flags_(flags),
      id_(NoMachineId)
{
}

std::uint32_t Machine::GetFlags() const { return flags_.load(); }

bool Machine::HasDetails() const
{
    CriticalSectionGuard guard(DetailsLock());
    return id_ != NoMachineId && !detailName_.empty();
}

bool Machine::IsDetailName(const StringBase<>& text) const
{
    CriticalSectionGuard guard(DetailsLock());
    return id_ != NoMachineId && !detailName_.empty() && detailName_.equals(text);
}

bool Machine::IsDetailId(const Guid& id) const
{
    CriticalSectionGuard guard(DetailsLock());
    return id_ != NoMachineId && !detailName_.empty() && id_ == id;
}

bool Machine::GetDetails(Guid* id, StringBase<>* text) const
{
    CriticalSectionGuard guard(DetailsLock());
    if (id)
        *id = id_;
    if (text)
        *text = detailName_;
    return true;
}

void Machine::Reset()
{
    CriticalSectionGuard guard(DetailsLock());
    flags_.store(0);
    detailName_.clear();
    id_ = NoMachineId;
}

void Machine::SetDetails(const Guid& id, const StringBase<>& detailName)
{
    StringBase<> copy(detailName);
    CriticalSectionGuard guard(DetailsLock());
    id_ = id;
    detailName_.swap(copy);
}

void Machine::Merge(const IMachine& src)
{
    if (&src == this)
        return;
    // The details lock is taken for each step, never across the two machines.
    if (src.HasDetails()) {
        Guid id;
        StringBase<> text;
        src.GetDetails(&id, &text);
        SetDetails(id, text);
    }
    flags_.fetch_or(src.GetFlags());
}

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
