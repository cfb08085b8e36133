// Unsigned text of value in radix 2..36 with upper-case digits; another radix raises
// UnableToConvert.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

StringBase<> IntegerToString(uint32_t value, uint32_t radix);

}
}  // namespace qv
