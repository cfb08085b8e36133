// Case-insensitive text comparison in the user's default locale (CompareStringW/A with
// NORM_IGNORECASE). Results are -1, 0 or 1.
#pragma once

#include <cstdint>

namespace qv {
namespace vks {

// Counted texts that may hold NULs: each NUL-free stretch is compared by the system, an embedded
// NUL as a code unit, and a text exhausted first is the lesser.
int CompareTextNoCase(const wchar_t* a, uint32_t lengthA, const wchar_t* b, uint32_t lengthB) noexcept;
int CompareTextNoCase(const char* a, uint32_t lengthA, const char* b, uint32_t lengthB) noexcept;

// NUL-terminated texts; a null pointer is "".
int CompareTextNoCase(const wchar_t* a, const wchar_t* b) noexcept;
int CompareTextNoCase(const char* a, const char* b) noexcept;

}  // namespace vks
}  // namespace qv
