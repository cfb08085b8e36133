#define QV_SOURCE "qv\\vks\\NumericCast"
#include "qv/vks/NumericCast.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

namespace qv {
namespace vks {
namespace detail {

void RaiseNumericCastOutOfRange() { QV_RAISE(exception::OutOfRange()); }

}  // namespace detail
}  // namespace vks
}  // namespace qv
