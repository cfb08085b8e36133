// JSON text the programs write.
#pragma once

#include <string>

namespace toolcommon {

// utf8 as a JSON string: in double quotes, with '"', '\' and control characters escaped.
std::string JsonQuoted(const std::string& utf8);

}  // namespace toolcommon
