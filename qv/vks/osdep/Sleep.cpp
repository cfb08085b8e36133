#include "qv/vks/osdep/Sleep.h"

#include <windows.h>

namespace qv {
namespace vks {
namespace osdep {

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace osdep
}  // namespace vks
}  // namespace qv
