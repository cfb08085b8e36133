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

// The strings and block of a copy in the making; freed unless handed over.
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

    // Copies the strings and block of s that mask selects. Throws std::bad_alloc.
    void Copy(const BrowseRecord& s, std::uint32_t mask)
    {
        if (mask & BrowseFieldName)
            name = CopyBstr(s.Name);
        if (mask & BrowseFieldExtra)
            extra = CopyBstr(s.Extra);
        if (mask & BrowseFieldText)
            text = CopyBstr(s.Text);
        if ((mask & BrowseFieldData) && s.Data != nullptr && s.DataLength != 0) {
            data = static_cast<std::uint8_t*>(CoTaskMemAlloc(s.DataLength));
            if (data == nullptr)
                throw std::bad_alloc();
            std::memcpy(data, s.Data, s.DataLength);
        }
    }

    // Gives out the parts that mask selects; Name and Extra are null when not selected.
    void HandOver(std::uint32_t mask, std::uint32_t dataLength, BrowseRecord& out) noexcept
    {
        out.Name = nullptr;
        out.Extra = nullptr;
        if (mask & BrowseFieldName) {
            out.Name = name;
            name = nullptr;
        }
        if (mask & BrowseFieldExtra) {
            out.Extra = extra;
            extra = nullptr;
        }
        if (mask & BrowseFieldText) {
            out.Text = text;
            text = nullptr;
        }
        if (mask & BrowseFieldData) {
            out.DataLength = data != nullptr ? dataLength : 0;
            out.Data = data;
            data = nullptr;
        }
    }
};

// The fields that own no memory, as mask selects them.
void CopyValueFields(const BrowseRecord& s, std::uint32_t mask, BrowseRecord& out) noexcept
{
    if (mask & BrowseFieldSeparator)
        std::memcpy(out.Separator, s.Separator, sizeof out.Separator);
    if (mask & BrowseFieldNumber)
        out.Number = s.Number;
    if (mask & BrowseFieldWord1)
        out.Word1 = s.Word1;
    if (mask & BrowseFieldType)
        out.Type = s.Type;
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
    if (mask & BrowseFieldWord4)
        out.Word4 = s.Word4;
}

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
    parts.Copy(s, mask);  // the only step that can fail: out is untouched until it is done

    out.fieldMask = mask;
    CopyValueFields(s, mask, out);
    parts.HandOver(mask, s.DataLength, out);
    // A Text or Data asked for that the stored record lacks comes back null.
    if ((m & BrowseFieldText) && !(s.fieldMask & BrowseFieldText))
        out.Text = nullptr;
    if ((m & BrowseFieldData) && !(s.fieldMask & BrowseFieldData)) {
        out.DataLength = 0;
        out.Data = nullptr;
    }
}

}  // namespace skbrow
