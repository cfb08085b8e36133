// One browse record as the explorer keeps it: the fields its mask carries, its strings and data
// copied into the RowText of its listing, and the text of each list column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/VeltoBrowser.h"
#include "tools/velto-explorer/model/RowText.h"

namespace explorer {

enum class Column { Name, Type, Separator, Number, Words, Text, Extra, Data, Count };

// The strings and data point into the RowText they were kept in, which must outlive the row.
struct RecordRow {
    std::uint32_t fieldMask = 0;
    std::wstring_view name;
    std::wstring_view separator;
    std::uint32_t number = 0;
    std::uint16_t type = 0;
    std::uint16_t word1 = 0, word2 = 0, word3 = 0, word4 = 0;
    std::uint64_t quad1 = 0, quad2 = 0, quad3 = 0;
    std::wstring_view extra;
    std::wstring_view text;
    const std::uint8_t* data = nullptr;
    std::uint32_t dataLength = 0;

    // Takes the fields of rec's mask, copying its strings and block into store; frees rec's strings
    // and block and zeroes rec.
    static RecordRow Take(BrowseRecord& rec, RowText& store);
    bool Has(std::uint32_t bit) const { return (fieldMask & bit) != 0; }
    bool SameContent(const RecordRow& other) const;
};

// The column's header and the row's text in it (empty where the record carries no such field).
const wchar_t* ColumnTitle(Column column);
std::wstring CellText(const RecordRow& row, Column column);

}  // namespace explorer
