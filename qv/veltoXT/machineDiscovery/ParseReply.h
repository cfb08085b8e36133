// The entries of a class-ads reply (0x86 after its four unread bytes, 0x87 after its code):
//
//   u32        entryLength    bytes of the entry after this field
//   WireString name           an empty name ends the reply
//   u32        flags
//   -- only when the service chose version 2 or later and flags bit 3 is set:
//   u32        detailsLength  counted from the start of this field
//   u32 + UTF-8 detailName    read only when the details end inside the entry
//   16 bytes   id             GUID wire form
//
// The next entry starts where entryLength says, whatever the entry's own fields took.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv/veltoXT/machineDiscovery/Machine.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"
#include "qv/vks/Vector.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

typedef qv::vks::Vector<qv::vks::RefPtr<Machine>> ReceivedMachines;

// Appends one Machine per entry of message[first, size) to received (first: 5 for 0x86, 1 for
// 0x87); outcome is left alone on success. Any failure (a message shorter than first, short data,
// a bad header, bad UTF-8, memory) is reported through a release assertion, its code goes into
// outcome without a message and received is emptied: a reply is taken whole or not at all.
void ParseReply(const std::uint8_t* message, std::size_t size, std::size_t first, std::uint8_t peerVersion,
                ReceivedMachines& received, qv::vks::Status& outcome);

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
