#include "tools/velto-explorer/model/RecordRow.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>

namespace explorer {
namespace {

std::wstring FromBstr(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

std::wstring Decimal(std::uint64_t v) { return std::to_wstring(v); }

}  // namespace

RecordRow RecordRow::From(const BrowseRecord& rec)
{
    RecordRow row;
    row.fieldMask = rec.fieldMask;
    if (row.Has(BrowseFieldName))
        row.name = FromBstr(rec.Name);
    if (row.Has(BrowseFieldSeparator))
        for (wchar_t c : rec.Separator) {
            if (c == L'\0')
                break;
            row.separator.push_back(c);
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
    if (row.Has(BrowseFieldExtra))
        row.extra = FromBstr(rec.Extra);
    if (row.Has(BrowseFieldText))
        row.text = FromBstr(rec.Text);
    if (row.Has(BrowseFieldData) && rec.Data != nullptr)
        row.data.assign(rec.Data, rec.Data + rec.DataLength);
    return row;
}

bool RecordRow::SameContent(const RecordRow& o) const
{
    return fieldMask == o.fieldMask && name == o.name && separator == o.separator && number == o.number &&
           type == o.type && word1 == o.word1 && word2 == o.word2 && word3 == o.word3 && word4 == o.word4 &&
           quad1 == o.quad1 && quad2 == o.quad2 && quad3 == o.quad3 && extra == o.extra && text == o.text &&
           data == o.data;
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
        return row.name;
    case Column::Type:
        return row.Has(BrowseFieldType) ? Decimal(row.type) : std::wstring();
    case Column::Separator:
        return row.separator;
    case Column::Number:
        return row.Has(BrowseFieldNumber) ? Decimal(row.number) : std::wstring();
    case Column::Words: {
        // Each word and quad the mask carries, "w1=.. q1=..", in field order.
        std::wstring out;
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
        return row.text;
    case Column::Extra:
        return row.extra;
    case Column::Data: {
        std::wstring out;
        wchar_t hex[4];
        for (std::uint8_t b : row.data) {
            std::swprintf(hex, 4, L"%02X", b);
            out += hex;
        }
        return out;
    }
    default:
        return std::wstring();
    }
}

void FreeBrowseRecord(BrowseRecord& rec)
{
    SysFreeString(rec.Name);
    SysFreeString(rec.Extra);
    if (rec.fieldMask & BrowseFieldText)
        SysFreeString(rec.Text);
    if (rec.fieldMask & BrowseFieldData)
        CoTaskMemFree(rec.Data);
    std::memset(&rec, 0, sizeof rec);
}

}  // namespace explorer
