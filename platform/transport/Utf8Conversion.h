// UTF-8 (the network map and the wire) to and from UTF-16, as both protocol libraries and the
// simulated network convert it.
#pragma once

#include <string>

namespace transport {

// False when utf8 is not valid UTF-8 or too long to convert.
bool Utf8ToWide(const std::string& utf8, std::wstring& out);
// Unpaired surrogates become U+FFFD; empty when wide is too long to convert.
std::string WideToUtf8(const std::wstring& wide);

}  // namespace transport
