// The machine list's entry (IMachine).
//
// Lock: one lock shared by every machine (DetailsLock in Machine.cpp) guards detail name and id;
// it is a leaf lock (nothing else is taken while it is held) and is held only to copy them.
// Flags are atomic. A machine owns no lock of its own, so that the root's thousands of machines,
// made afresh on every refresh, cost no lock each. The list changes a machine only under its own
// lock, but a client may read a machine it holds while the list resets it in a later refresh.
#pragma once

#include <atomic>
#include <cstdint>

#include "qv/veltoXT/machineDiscovery/IMachine.h"
#include "qv/vks/RefCountedImplementation.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

class Machine final : public qv::vks::RefCountedImplementation<IMachine, qv::vks::RefCountedThreadSafePolicy> {
public:
    // No details: empty detail name, id NoMachineId.
    Machine(const qv::vks::StringBase<>& name, std::uint32_t flags);
    Machine(qv::vks::StringBase<>&& name, std::uint32_t flags);

    const qv::vks::StringBase<>& GetName() const override { return name_; }
    std::uint32_t GetFlags() const override;
    bool IsDetailName(const qv::vks::StringBase<>& text) const override;
    bool IsDetailId(const qv::vks::Guid& id) const override;
    bool HasDetails() const override;
    bool GetDetails(qv::vks::Guid* id, qv::vks::StringBase<>* text) const override;
    bool ReservedSlot8() override { return false; }
    bool ReservedSlot9() override { return false; }

    // Flags 0, no details.
    void Reset();
    void SetDetails(const qv::vks::Guid& id, const qv::vks::StringBase<>& detailName);
    // Takes src's details when it has any, then ORs src's flags into these.
    void Merge(const IMachine& src);

private:
    ~Machine() override = default;

    const qv::vks::StringBase<> name_;
    std::atomic<std::uint32_t> flags_;
    qv::vks::StringBase<> detailName_;
    qv::vks::Guid id_;
};

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
