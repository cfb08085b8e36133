// The entries of the machine list after the local machine: one per name, in the order of names
// ignoring case (the order of StringBase::compare). Each name's sort key is computed once and
// kept in one buffer shared by every entry, so that an entry costs no allocation beside its
// Machine; a batch of machines is sorted once and merged into the entries already present.
// A refresh starts with Restart, which keeps the last refresh's entries aside until
// ReleasePrevious: a name seen then (the same text) takes its key and its place from there, so
// that a steady network costs neither a new key nor a key comparison per machine.
//
// Not thread-safe: the machine list's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qv/veltoXT/machineDiscovery/Machine.h"
#include "qv/vks/RefPtr.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

class SortedMachines {
public:
    SortedMachines() = default;
    SortedMachines(const SortedMachines&) = delete;
    SortedMachines& operator=(const SortedMachines&) = delete;

    // The number of entries, machines queued by Append not counted until Settle.
    std::size_t size() const noexcept { return settled_; }
    Machine* at(std::size_t index) const noexcept { return entries_[index].machine.get(); }

    // Releases every entry (and every queued machine); the buffers keep their room.
    void Clear() noexcept;
    // Sets the entries aside, leaving none; they stay alive until ReleasePrevious.
    void Restart();
    // Releases the entries set aside by Restart.
    void ReleasePrevious() noexcept;
    // Room for count more machines.
    void Reserve(std::size_t count);
    // Queues machine, computing its key; it joins the entries at the next Settle.
    void Append(qv::vks::RefPtr<Machine> machine);
    // Sorts the queued machines in. A machine whose name is already present, or queued before
    // it, is merged into that entry (Machine::Merge) and let go, so the first of a name stays.
    // An exception leaves the entries in order up to where it was raised and drops the rest.
    void Settle();

private:
    struct Entry {
        qv::vks::RefPtr<Machine> machine;
        std::uint32_t keyAt;      // offset of the key in keys_
        std::uint32_t keyLength;  // 0: no key, ordered by StringBase::compare
        std::uint32_t place;      // 1 + index among the entries set aside; 0: not among them
    };

    int Compare(const Entry& a, const Entry& b) const noexcept;
    // 1 + the index of the entry set aside whose name is name (exact text); 0 when none is.
    std::uint32_t FindPrevious(const qv::vks::StringBase<>& name) const noexcept;

    std::vector<Entry> entries_;  // [0, settled_) in order, one per name; then the queued ones
    std::size_t settled_ = 0;
    std::vector<std::uint8_t> keys_;
    // Set aside by Restart: the entries in order and their keys, and an open-addressing table of
    // 1 + their indexes by the hash of their names (0: a free slot), a power of two in size.
    std::vector<Entry> previous_;
    std::vector<std::uint8_t> previousKeys_;
    std::vector<std::uint32_t> previousByName_;
};

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
