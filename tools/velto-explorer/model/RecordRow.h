// One browse record as the explorer keeps it: an owned copy of the fields its mask carries, and
// the text of each list column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/VeltoBrowser.h"

namespace explorer {

enum class Column { Name, Type, Separator, Number, Words, Text, Extra, Data, Count };

struct RecordRow {
    std::uint32_t fieldMask = 0;
    std::wstring name;
    std::wstring separator;
    std::uint32_t number = 0;
    std::uint16_t type = 0;
    std::uint16_t word1 = 0, word2 = 0, word3 = 0, word4 = 0;
    std::uint64_t quad1 = 0, quad2 = 0, quad3 = 0;
    std::wstring extra;
    std::wstring text;
    std::vector<std::uint8_t> data;

    // Takes the fields of rec's mask; rec keeps its strings and block.
    static RecordRow From(const BrowseRecord& rec);
    bool Has(std::uint32_t bit) const { return (fieldMask & bit) != 0; }
    bool SameContent(const RecordRow& other) const;
};

// The column's header and the row's text in it (empty where the record carries no such field).
const wchar_t* ColumnTitle(Column column);
std::wstring CellText(const RecordRow& row, Column column);
// Frees the strings and block of a record copy and zeroes it.
void FreeBrowseRecord(BrowseRecord& rec);

}  // namespace explorer
