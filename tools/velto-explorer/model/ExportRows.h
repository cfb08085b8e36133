// The rows of the list as CSV or as a JSON array, UTF-8, with the fields velto-browse -j prints:
// path, fieldMask and each field the record carries.
#pragma once

#include <string>
#include <string_view>

#include "tools/velto-explorer/model/RowView.h"

namespace explorer {

// One header line, then a line per row; a field the record does not carry is an empty cell.
std::string ExportCsv(const std::wstring& parentPath, const RowView& view);
// One object per row with the fields the record carries.
std::string ExportJson(const std::wstring& parentPath, const RowView& view);

std::string ToUtf8(std::wstring_view text);

}  // namespace explorer
