/*
 * Frees and duplicates browse records, with fieldMask deciding which members count. A copy runs in
 * two phases: first all allocations go into a guard object, then the output is filled by steps
 * that cannot throw, and the guard gives up each pointer handed over. Strings and data block come
 * from the same allocators that the clearing code frees to.
 */
#include "browser/BrowseRecordFields.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstring>
#include <new>

namespace skbrow {
namespace {

// The length is taken from the BSTR, so embedded NULs survive, and null stays null.
BSTR CopyBstr(BSTR s)
{
    if (s == nullptr)
        return nullptr;
    BSTR copy = SysAllocStringLen(s, SysStringLen(s));
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

// The strings and block of a copy in the making; freed unless released.
struct CopiedParts {
    BSTR name = nullptr;
    BSTR extra = nullptr;
    BSTR text = nullptr;
    std::uint8_t* data = nullptr;
    ~CopiedParts()
    {
        SysFreeString(name);
        SysFreeString(extra);
        SysFreeString(text);
        CoTaskMemFree(data);
    }
};

}  // namespace

void ClearBrowseRecord(BrowseRecord& rec) noexcept
{
    // A pointer whose bit is clear is not freed, only nulled below.
    if (rec.fieldMask & BrowseFieldName)
        SysFreeString(rec.Name);
    if (rec.fieldMask & BrowseFieldExtra)
        SysFreeString(rec.Extra);
    if (rec.fieldMask & BrowseFieldText)
        SysFreeString(rec.Text);
    if (rec.fieldMask & BrowseFieldData)
        CoTaskMemFree(rec.Data);
    // fieldMask keeps its bits, so these nulls are what keeps a second call from freeing twice.
    rec.Name = rec.Extra = rec.Text = nullptr;
    rec.Data = nullptr;
}

void CopyBrowseRecord(const BrowseRecord& s, std::uint32_t m, BrowseRecord& out)
{
    const std::uint32_t mask = m & s.fieldMask;
    CopiedParts parts;
    if (mask & BrowseFieldName)
        parts.name = CopyBstr(s.Name);
    if (mask & BrowseFieldExtra)
        parts.extra = CopyBstr(s.Extra);
    if (mask & BrowseFieldText)
        parts.text = CopyBstr(s.Text);
    if ((mask & BrowseFieldData) && s.Data != nullptr && s.DataLength != 0) {
        parts.data = static_cast<std::uint8_t*>(CoTaskMemAlloc(s.DataLength));
        if (parts.data == nullptr)
            throw std::bad_alloc();
        std::memcpy(parts.data, s.Data, s.DataLength);
    }

    // Nothing from here on allocates. Pointers that out held before are overwritten without being
    // freed, so the caller must deal with them first.
    out.fieldMask = mask;
    out.Name = nullptr;
    out.Extra = nullptr;
    if (mask & BrowseFieldName) {
        out.Name = parts.name;
        // Without this the guard's destructor would free the string out now holds.
        parts.name = nullptr;
    }
    if (mask & BrowseFieldSeparator)
        std::memcpy(out.Separator, s.Separator, sizeof out.Separator);
    if (mask & BrowseFieldNumber)
        out.Number = s.Number;
    if (mask & BrowseFieldWord1)
        out.Word1 = s.Word1;
    if (mask & BrowseFieldType)
        out.Type = s.Type;
    if (mask & BrowseFieldExtra) {
        out.Extra = parts.extra;
        parts.extra = nullptr;
    }
    if (mask & BrowseFieldWord2)
        out.Word2 = s.Word2;
    if (mask & BrowseFieldWord3)
        out.Word3 = s.Word3;
    if (mask & BrowseFieldQuad1)
        out.Quad1 = s.Quad1;
    if (mask & BrowseFieldQuad2)
        out.Quad2 = s.Quad2;
    if (mask & BrowseFieldQuad3)
        out.Quad3 = s.Quad3;
    if (mask & BrowseFieldText) {
        out.Text = parts.text;
        parts.text = nullptr;
    }
    if (mask & BrowseFieldWord4)
        out.Word4 = s.Word4;
    if (mask & BrowseFieldData) {
        out.DataLength = parts.data != nullptr ? s.DataLength : 0;
        out.Data = parts.data;
        parts.data = nullptr;
    }
    // Tests m, because mask has already lost the bits the stored record lacks and the branches
    // above were skipped.
    if ((m & BrowseFieldText) && !(s.fieldMask & BrowseFieldText))
        out.Text = nullptr;
    if ((m & BrowseFieldData) && !(s.fieldMask & BrowseFieldData)) {
        out.DataLength = 0;
        out.Data = nullptr;
    }
}

}  // namespace skbrow
