// Name comparison inside the simulated network: equal when they differ only in the case of
// ASCII letters (names are UTF-8; other characters must match exactly).
#pragma once

#include <string>

namespace simnet {

bool SameAsciiNoCase(const std::string& a, const std::string& b);

}  // namespace simnet
