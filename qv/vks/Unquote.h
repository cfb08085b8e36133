// Removes single-quote quoting: a text that does not begin with ' is returned unchanged;
// otherwise quotes toggle the quoted state and, inside quotes, '' stands for one '.
// 'ab''c'd gives ab'cd.
#pragma once

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

StringBase<> Unquote(const StringBase<>& text);

}
}  // namespace qv
