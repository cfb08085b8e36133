// Ownership of the strings and data block of a BrowseRecord.
#pragma once

#include <cstdint>

#include "browser/VeltoBrowser.h"

namespace skbrow {

// Frees Name, Extra, Text and Data as fieldMask announces them and nulls the pointers.
void ClearBrowseRecord(BrowseRecord& rec) noexcept;

// Copies the fields of stored selected by fieldMask into out, as a client receives them:
// out.fieldMask = fieldMask & stored.fieldMask; Name and Extra start null; strings and the data
// block are new copies the caller owns; a requested Text or Data the stored record lacks comes
// back null (DataLength 0); fields not selected keep what out held. On std::bad_alloc nothing
// of out has changed.
void CopyBrowseRecord(const BrowseRecord& stored, std::uint32_t fieldMask, BrowseRecord& out);

}  // namespace skbrow
