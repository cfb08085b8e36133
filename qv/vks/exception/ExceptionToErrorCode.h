// The 32-bit code of a caught exception: the family's own code, 2 for std::bad_alloc,
// otherwise E_FAIL.
#pragma once

#include <cstdint>
#include <exception>

namespace qv {
namespace vks {
namespace exception {

uint32_t ExceptionToErrorCode(const std::exception& e) noexcept;

}
}  // namespace vks
}  // namespace qv
