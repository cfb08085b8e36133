// The node's own comparison of command words and of the names its owner looks machines and
// services up by: equal when they differ only in the case of ASCII letters (names are UTF-8;
// other characters must match exactly). A client's hello is compared by the protocols' rule
// (platform/transport/SameName.h).
#pragma once

#include <string>

namespace simnet {

bool SameAsciiNoCase(const std::string& a, const std::string& b);

}  // namespace simnet
