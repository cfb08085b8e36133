/*
 * Turns listing replies into BrowseRecords made of BSTRs and task memory, then copies them out one
 * at a time. Decode appends, so several messages can be gathered before CopyOutAll walks them. The
 * records hold plain pointers, so the memory is released by Clear and not by the vector.
 */
#include "Floors.h"

#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <new>

namespace perfbench {

namespace {

// Reads fields in order and steps past each. The copies through memcpy are needed because strings
// of odd length leave later numbers unaligned.
struct Cursor {
    const std::uint8_t* p;
    const std::uint8_t* end;
    std::uint32_t U32()
    {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    std::uint16_t U16()
    {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        p += 2;
        return v;
    }
    std::uint64_t U64()
    {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        p += 8;
        return v;
    }
    // The length-prefixed string of the service messages, straight into a BSTR.
    BSTR Text()
    {
        // The low bits of the first byte tell the form: 2 means wide characters, 4 a length longer
        // than one byte holds, and 8 together with 4 a four-byte header.
        const std::uint8_t h = p[0];
        std::uint32_t bytes;
        // Four zero bytes are an empty string with no terminator after them.
        if (h == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) {
            p += 4;
            return SysAllocStringLen(L"", 0);
        }
        // Up to 31 bytes fit this form: 0x28 is a narrow string of 5.
        if ((h & 4) == 0) {
            bytes = h >> 3;
            p += 1;
        } else if ((h & 8) == 0) {
            // Twelve bits of length: the bytes 0x84 0x02 make 0x284, and shifted by 4 that is 40.
            bytes = (p[0] | (p[1] << 8)) >> 4;
            p += 2;
        } else {
            // U32 already steps over the header, so p is not moved here as in the other forms.
            bytes = U32() >> 5;
        }
        const bool wide = (h & 2) != 0;
        // The header counts bytes, so 10 bytes of wide text are 5 characters.
        const std::uint32_t n = wide ? bytes / 2 : bytes;
        // A null source leaves the characters unset for the code below, but the terminating null
        // is written.
        BSTR s = SysAllocStringLen(nullptr, n);
        if (wide)
            std::memcpy(s, p, bytes);
        else
            for (std::uint32_t i = 0; i < n; ++i)
                s[i] = p[i];
        // The terminator is not part of the length: two bytes after wide text, one after narrow.
        p += bytes + (wide ? 2 : 1);
        return s;
    }
};

}  // namespace

// Skips the message's type byte and returns the count of this message alone, not of all records
// gathered so far.
std::uint32_t FloorList::Decode(const simnet::Bytes& message)
{
    Cursor c{message.data() + 1, message.data() + message.size()};
    SysFreeString(c.Text());  // the echoed path
    c.U32();                  // status
    const std::uint16_t count = c.U16();
    records_.reserve(records_.size() + count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t framed = c.U32();
        // The record's length counts from just after the length field. Jumping to next at the end
        // skips whatever the fields below did not read.
        const std::uint8_t* next = c.p + framed;
        // Zeroed, so a text the mask leaves out stays null, which SysFreeString accepts.
        BrowseRecord r{};
        c.U32();  // fixed size
        r.fieldMask = c.U32();
        c.p += 4;
        for (auto& s : r.Separator)
            s = c.U16();
        r.Number = c.U32();
        r.Word1 = c.U16();
        r.Type = c.U16();
        c.p += 4;
        r.Word2 = c.U16();
        r.Word3 = c.U16();
        r.Quad1 = c.U64();
        r.Quad2 = c.U64();
        r.Quad3 = c.U64();
        c.p += 4;
        r.Word4 = c.U16();
        r.DataLength = c.U32();
        c.p += 4;
        if (r.fieldMask & BrowseFieldName)
            r.Name = c.Text();
        if (r.fieldMask & BrowseFieldExtra)
            r.Extra = c.Text();
        if (r.fieldMask & BrowseFieldText)
            r.Text = c.Text();
        if (r.fieldMask & BrowseFieldData) {
            r.Data = static_cast<std::uint8_t*>(CoTaskMemAlloc(r.DataLength ? r.DataLength : 1));
            std::memcpy(r.Data, c.p, r.DataLength);
        }
        records_.push_back(r);
        c.p = next;
    }
    return count;
}

std::uint32_t FloorList::CopyOutAll() const
{
    std::uint32_t n = 0;
    for (const BrowseRecord& r : records_) {
        // The copy shares its pointers with r until the four allocations below replace them; only
        // those new ones are freed here, and records_ keeps its own.
        BrowseRecord out = r;
        out.Name = SysAllocStringLen(r.Name, SysStringLen(r.Name));
        out.Extra = SysAllocStringLen(r.Extra, SysStringLen(r.Extra));
        out.Text = SysAllocStringLen(r.Text, SysStringLen(r.Text));
        out.Data = static_cast<std::uint8_t*>(CoTaskMemAlloc(r.DataLength ? r.DataLength : 1));
        std::memcpy(out.Data, r.Data, r.DataLength);
        SysFreeString(out.Name);
        SysFreeString(out.Extra);
        SysFreeString(out.Text);
        CoTaskMemFree(out.Data);
        ++n;
    }
    return n;
}

void FloorList::Clear()
{
    for (BrowseRecord& r : records_) {
        SysFreeString(r.Name);
        SysFreeString(r.Extra);
        SysFreeString(r.Text);
        CoTaskMemFree(r.Data);
    }
    // The swap gives the vector's storage back too, which clear() would not do.
    std::vector<BrowseRecord>().swap(records_);
}

}  // namespace perfbench
