// Browse records as services send them: unframed (version 1) and each after a u32 length
// (version 2, the next record starting where the length says). Every string and block of a
// record, whole or cut, is freed again (the allocator balance checks it).
#include "tools/fuzz/FuzzTarget.h"
#include "browser/BrowseRecordFields.h"
#include "browser/VeltoBrowser.h"
#include "qv/veltoXT/compat/wire/WireReader.h"
#include "browser/WireRecord.h"
#include "simnet/Plant.h"
#include "simnet/ServiceMessages.h"
#include "simnet/WireWriter.h"

namespace {

// Each seed holds the same record twice, so that finding the start of the second record is
// exercised too.
std::vector<fuzz::Bytes> SeedsFor(std::uint8_t framing)
{
    std::vector<fuzz::Bytes> seeds;
    simnet::PlantRecord r;
    r.fieldMask = 0xFFFF;
    r.name = L"\\\\host\\proc\\item";
    r.separator = {L'\\', L'.', 0};
    r.number = 7;
    r.text = L"text \u20AC";
    r.extra = L"0=3,y=2000";
    r.data = {1, 2, 3, 4};
    // The record carries over from one variant to the next: variant 2 keeps the fixed size,
    // padding and fill set in variant 1 and only narrows the field mask.
    for (int variant = 0; variant < 3; ++variant) {
        simnet::WireWriter out;
        if (variant == 1) {
            r.fixedSize = 80;
            r.framePadding = 3;
            r.reservedFill = 0xAA;
        }
        if (variant == 2)
            r.fieldMask = 0x0001 | 0x1000;
        simnet::WriteRecord(out, r, framing);
        simnet::WriteRecord(out, r, framing);
        seeds.push_back(out.Take());
    }
    return seeds;
}

std::vector<fuzz::Bytes> Seeds1() { return SeedsFor(1); }
std::vector<fuzz::Bytes> Seeds2() { return SeedsFor(2); }

// Reads at most 16 records from one input. An exception from the reader goes on to the caller once
// the current record is cleared.
void ReadRecords(const std::uint8_t* data, std::size_t size, bool framed)
{
    qv::veltoXT::compat::WireReader reader(data, size);
    for (int i = 0; i < 16 && !reader.AtEnd(); ++i) {
        std::size_t next = 0;
        if (framed) {
            const std::uint32_t length = reader.ReadU32();
            // Counted from the end of the length field: a length of 80 at offset 0 puts the next
            // record at 84.
            next = reader.Position() + length;
        }
        // Starts zeroed because it is cleared even when reading stops partway.
        BrowseRecord rec{};
        bool whole = false;
        try {
            whole = skbrow::ReadWireRecord(reader, rec);
        } catch (...) {
            // Strings and blocks read before the exception would otherwise leak and upset the
            // allocator balance.
            skbrow::ClearBrowseRecord(rec);
            throw;
        }
        fuzz::Expect(reader.Position() <= size, "a record ends inside the message");
        skbrow::ClearBrowseRecord(rec);
        if (framed) {
            // A length pointing past the message ends the run before the seek; next equal to size
            // is allowed and ends the loop through AtEnd.
            if (next > size)
                return;
            reader.Seek(next);
        } else if (!whole) {
            // Without a length, a cut record gives no place to look for the next one. With
            // framing, reading goes on after it.
            return;
        }
    }
}

void Run1(const std::uint8_t* data, std::size_t size) { ReadRecords(data, size, false); }
void Run2(const std::uint8_t* data, std::size_t size) { ReadRecords(data, size, true); }

const fuzz::FuzzRegistration unframed("record-v1", Seeds1, Run1);
const fuzz::FuzzRegistration framed("record-v2", Seeds2, Run2);

}  // namespace
