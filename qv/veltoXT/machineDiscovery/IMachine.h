// One entry of the machine list: a name, 32 flag bits and optional details (a detail name and an
// id) advertised by the class-ads service.
#pragma once

#include <cstdint>

#include "qv/vks/Guid.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/Vector.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

// Any thread may call these; the name never changes, flags and details change only while the
// list that holds the machine refreshes.
class IMachine : public qv::vks::RefCountedInterface<IMachine> {
public:
    // Slot 2.
    virtual const qv::vks::StringBase<>& GetName() const = 0;
    // Slot 3. Bit 3 (0x8): the advertisement carried details; registered machines: 0xFFFFFFFF.
    virtual std::uint32_t GetFlags() const = 0;
    // Slot 4: HasDetails and the detail name equals text, ignoring case.
    virtual bool IsDetailName(const qv::vks::StringBase<>& text) const = 0;
    // Slot 5: HasDetails and the id equals id.
    virtual bool IsDetailId(const qv::vks::Guid& id) const = 0;
    // Slot 6: the id differs from NoMachineId and the detail name is not empty.
    virtual bool HasDetails() const = 0;
    // Slot 7: copies id and detail name to the non-null targets; always true.
    virtual bool GetDetails(qv::vks::Guid* id, qv::vks::StringBase<>* text) const = 0;
    // Slots 8 and 9: always false.
    virtual bool ReservedSlot8() = 0;
    virtual bool ReservedSlot9() = 0;

protected:
    ~IMachine() = default;
};

// Machines handed out by the list, each with a reference of its own.
typedef qv::vks::Vector<qv::vks::RefPtr<IMachine>> MachineVector;

// The id of a machine without details: {5DCB1616-8ADE-4496-8D70-895D84034A17}.
extern const qv::vks::Guid NoMachineId;

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
