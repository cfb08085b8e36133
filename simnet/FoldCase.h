// Case folding for the services' path keys: paths are compared without case, as clients do.
#pragma once

#include <string>

namespace simnet {

std::wstring FoldCase(const std::wstring& text);

}  // namespace simnet
