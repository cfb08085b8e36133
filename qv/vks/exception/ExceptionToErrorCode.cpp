/*
 * Maps a caught exception to a code by its dynamic type, so a handler that holds only a
 * std::exception reference still gets the derived class's code.
 */
#include "qv/vks/exception/ExceptionToErrorCode.h"

#include <new>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/WindowsResultCodes.h"

namespace qv {
namespace vks {
namespace exception {

uint32_t ExceptionToErrorCode(const std::exception& e) noexcept
{
    if (const Exception* own = dynamic_cast<const Exception*>(&e))
        return own->GetErrorCode();
    // std::bad_alloc is outside the Exception family and needs a test of its own.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return 2;
    return osdep::kCodeFail;
}

}  // namespace exception
}  // namespace vks
}  // namespace qv
