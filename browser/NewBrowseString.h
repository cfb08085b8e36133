// A record string (BSTR) copied from a StringBase or from a NUL-terminated text.
#pragma once

#include <wtypes.h>

#include "qv/vks/StringBase.h"

namespace skbrow {

// A new BSTR holding s; raises std::bad_alloc when the allocator refuses.
BSTR NewBrowseString(const qv::vks::StringBase<>& s);
BSTR NewBrowseString(const wchar_t* text);

}  // namespace skbrow
