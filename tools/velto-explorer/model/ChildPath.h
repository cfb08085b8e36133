// The browse path of a record listed below a parent path.
#pragma once

#include <cstdint>
#include <string>

#include "tools/velto-explorer/model/RecordRow.h"

namespace explorer {

// A record's own full path when its name is one ("\\HOST\Mixer\Tanks"); otherwise the parent,
// the record's separator and its name, quoted where it holds a character that ends a component.
std::wstring ChildPath(const std::wstring& parent, const RecordRow& row);
// Whether browsing a record of this type lists anything (machines, process managers, items).
bool BrowsableType(std::uint16_t type);

}  // namespace explorer
