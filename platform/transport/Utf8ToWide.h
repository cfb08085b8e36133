// UTF-8 (the network map and the wire) to UTF-16, as both protocol libraries convert it.
#pragma once

#include <string>

namespace transport {

// False when utf8 is not valid UTF-8.
bool Utf8ToWide(const std::string& utf8, std::wstring& out);

}  // namespace transport
