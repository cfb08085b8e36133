/*
 * Converts a record from the browser into a row that owns no memory, and renders a row as column
 * text. Taking a record copies its strings and bytes into the listing's store and leaves the
 * record zeroed, so the structure can be filled again. From then on the row's mask decides what is
 * present: comparison covers the mask as well as the values, and numeric cells consult it so that
 * a carried zero differs from an absent field.
 */
#include "tools/velto-explorer/model/RecordRow.h"

#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <utility>

namespace explorer {
namespace {

// A copy of s in the store when shown; s is freed either way, so that the browser's next copy
// takes the room it had.
std::wstring_view Copied(RowText& store, BSTR& s, bool shown)
{
    // Clearing the record's pointer first leaves no stale address behind. The length comes from
    // SysStringLen, so null characters inside the string are kept, and SysFreeString accepts a
    // null pointer.
    const BSTR bstr = std::exchange(s, nullptr);
    const std::wstring_view v = shown && bstr != nullptr ? store.Keep(bstr, SysStringLen(bstr)) : std::wstring_view();
    SysFreeString(bstr);
    return v;
}

bool SameBytes(const RecordRow& a, const RecordRow& b)
{
    // Equal lengths of zero end the test before memcmp, whose pointers would be null then.
    return a.dataLength == b.dataLength && (a.dataLength == 0 || std::memcmp(a.data, b.data, a.dataLength) == 0);
}

std::wstring Decimal(std::uint64_t v) { return std::to_wstring(v); }

}  // namespace

RecordRow RecordRow::Take(BrowseRecord& rec, RowText& store)
{
    RecordRow row;
    row.fieldMask = rec.fieldMask;
    row.name = Copied(store, rec.Name, row.Has(BrowseFieldName));
    if (row.Has(BrowseFieldSeparator)) {
        // A separator that fills the whole array has no terminator, so the scan also stops at the
        // array's size.
        std::size_t n = 0;
        while (n < sizeof rec.Separator / sizeof rec.Separator[0] && rec.Separator[n] != L'\0')
            ++n;
        row.separator = store.Keep(rec.Separator, n);
    }
    if (row.Has(BrowseFieldNumber))
        row.number = rec.Number;
    if (row.Has(BrowseFieldType))
        row.type = rec.Type;
    if (row.Has(BrowseFieldWord1))
        row.word1 = rec.Word1;
    if (row.Has(BrowseFieldWord2))
        row.word2 = rec.Word2;
    if (row.Has(BrowseFieldWord3))
        row.word3 = rec.Word3;
    if (row.Has(BrowseFieldWord4))
        row.word4 = rec.Word4;
    if (row.Has(BrowseFieldQuad1))
        row.quad1 = rec.Quad1;
    if (row.Has(BrowseFieldQuad2))
        row.quad2 = rec.Quad2;
    if (row.Has(BrowseFieldQuad3))
        row.quad3 = rec.Quad3;
    row.extra = Copied(store, rec.Extra, row.Has(BrowseFieldExtra));
    // Text and Data hold whatever the structure held unless the mask carries them.
    if (row.Has(BrowseFieldText))
        row.text = Copied(store, rec.Text, true);
    if (row.Has(BrowseFieldData)) {
        // A null or empty block gives a null data pointer and a length of 0, so that data and
        // dataLength agree even if the record states a length without a block.
        std::uint8_t* block = std::exchange(rec.Data, nullptr);
        row.data = store.Keep(block, block != nullptr ? rec.DataLength : 0);
        row.dataLength = row.data != nullptr ? rec.DataLength : 0;
        CoTaskMemFree(block);
    }
    // Text and Data outside the mask are wiped here without being freed, because their pointers
    // may be leftovers.
    std::memset(&rec, 0, sizeof rec);
    return row;
}

bool RecordRow::SameContent(const RecordRow& o) const
{
    return fieldMask == o.fieldMask && name == o.name && separator == o.separator && number == o.number &&
           type == o.type && word1 == o.word1 && word2 == o.word2 && word3 == o.word3 && word4 == o.word4 &&
           quad1 == o.quad1 && quad2 == o.quad2 && quad3 == o.quad3 && extra == o.extra && text == o.text &&
           SameBytes(*this, o);
}

const wchar_t* ColumnTitle(Column column)
{
    switch (column) {
    case Column::Name:
        return L"Name";
    case Column::Type:
        return L"Type";
    case Column::Separator:
        return L"Separator";
    case Column::Number:
        return L"Number";
    case Column::Words:
        return L"Words";
    case Column::Text:
        return L"Text";
    case Column::Extra:
        return L"Extra";
    case Column::Data:
        return L"Data";
    default:
        return L"";
    }
}

std::wstring CellText(const RecordRow& row, Column column)
{
    switch (column) {
    case Column::Name:
        return std::wstring(row.name);
    case Column::Type:
        return row.Has(BrowseFieldType) ? Decimal(row.type) : std::wstring();
    case Column::Separator:
        return std::wstring(row.separator);
    case Column::Number:
        return row.Has(BrowseFieldNumber) ? Decimal(row.number) : std::wstring();
    case Column::Words: {
        // Each word and quad the mask carries, "w1=.. q1=..", in field order.
        std::wstring out;
        // With w1 = 5 and q1 = 0 in the mask and no other word or quad, the cell reads "w1=5
        // q1=0"; a bit that is not set adds neither label nor space.
        auto add = [&](std::uint32_t bit, const wchar_t* label, std::uint64_t v) {
            if (!row.Has(bit))
                return;
            if (!out.empty())
                out += L' ';
            out += label;
            out += L'=';
            out += Decimal(v);
        };
        add(BrowseFieldWord1, L"w1", row.word1);
        add(BrowseFieldWord2, L"w2", row.word2);
        add(BrowseFieldWord3, L"w3", row.word3);
        add(BrowseFieldWord4, L"w4", row.word4);
        add(BrowseFieldQuad1, L"q1", row.quad1);
        add(BrowseFieldQuad2, L"q2", row.quad2);
        add(BrowseFieldQuad3, L"q3", row.quad3);
        return out;
    }
    case Column::Text:
        return std::wstring(row.text);
    case Column::Extra:
        return std::wstring(row.extra);
    case Column::Data: {
        static const wchar_t kDigits[] = L"0123456789ABCDEF";
        std::wstring out;
        out.reserve(std::size_t{row.dataLength} * 2);
        for (std::uint32_t i = 0; i < row.dataLength; ++i) {
            // High half first, two digits a byte: 0x3F gives 3 and then F.
            out += kDigits[row.data[i] >> 4];
            out += kDigits[row.data[i] & 0xF];
        }
        return out;
    }
    default:
        return std::wstring();
    }
}

}  // namespace explorer
