// The extra-parameter string of browse records: "name=value" pairs joined by ",", for example
// "0=3,y=2000". Names cannot hold "=" or ","; values cannot hold ",".
#pragma once

#include <cstdint>

namespace skbrow {

// Appends [","] name "=" value in unsigned decimal. False (buffer untouched) when name or
// buffer is null. The caller guarantees room for the text, ",", the name, "=", ten digits and NUL.
bool AppendBrowseExtraInt(const wchar_t* name, std::uint32_t value, wchar_t* buffer);

// The value of the first pair whose name equals name (case ignored, whole length), converted
// like a decimal number (leading blanks skipped, "-" negates, digits up to the first other
// character). False, *value untouched, when name or extra is null, the name is absent or its
// value empty, or the number does not fit in 32 bits.
bool GetBrowseExtraInt(const wchar_t* name, std::uint32_t* value, const wchar_t* extra);

}  // namespace skbrow
