#define QV_SOURCE "qv\\veltoXT\\machineDiscovery\\MachineConn"

#include "qv/veltoXT/machineDiscovery/ParseReply.h"

#include <cstddef>
#include <exception>
#include <utility>

#include "qv/veltoXT/compat/wire/WireReader.h"
#include "qv/veltoXT/compat/wire/WireString.h"
#include "qv/vks/Guid.h"
#include "qv/vks/ReadCountedUtf8String.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"
#include "qv/vks/exception/ReportUnexpectedException.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

using qv::vks::RefPtr;
using qv::vks::StringBase;

namespace {

constexpr std::uint32_t kDetailsFlag = 0x8;
// Where a failed parse is reported.
constexpr std::uint32_t kParseReportLine = 216;

void ParseEntries(const std::uint8_t* data, std::size_t size, std::uint8_t peerVersion, ReceivedMachines& received)
{
    compat::WireReader reader(data, size);
    while (!reader.AtEnd()) {
        const std::size_t start = reader.Position();
        const std::uint32_t entryLength = reader.ReadU32();
        // size_t is 64 bits wide here: this sum cannot wrap.
        const std::size_t entryEnd = start + 4 + static_cast<std::size_t>(entryLength);

        const compat::WireText text = compat::ReadTaggedWireString(reader);
        if (text.Length() == 0)
            return;
        StringBase<> name;
        compat::CopyWireText(text, name.resizeForOverwrite(text.Length()));

        const std::uint32_t flags = reader.ReadU32();
        RefPtr<Machine> machine(new Machine(std::move(name), flags));

        if (peerVersion >= 2 && (flags & kDetailsFlag) != 0) {
            const std::size_t detailsAt = reader.Position();
            const std::uint32_t detailsLength = reader.ReadU32();
            if (detailsAt + detailsLength <= entryEnd) {
                const std::uint8_t* cursor = data + reader.Position();
                const std::uint8_t* const end = data + size;
                StringBase<> detailName;
                qv::vks::ReadCountedUtf8String(cursor, end, detailName);
                qv::vks::Guid id;
                qv::vks::ReadWireGuid(cursor, end, id);
                machine->SetDetails(id, detailName);
            }
        }

        received.push_back(std::move(machine));
        if (entryEnd >= size)
            return;
        reader.Seek(entryEnd);
    }
}

}  // namespace

void ParseReply(const std::uint8_t* message, std::size_t size, std::size_t first, std::uint8_t peerVersion,
                ReceivedMachines& received, qv::vks::Status& outcome)
{
    try {
        if (size < first)
            QV_RAISE(qv::vks::exception::DeserializationError());
        ParseEntries(message + first, size - first, peerVersion, received);
    } catch (const std::exception& e) {
        const std::uint32_t code = qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, kParseReportLine);
        outcome.SetFailure(qv::vks::Status::FailureCode(code));
        received.clear();
    }
}

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
