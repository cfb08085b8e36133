#include "qv/veltoXT/compat/CompatLock.h"

namespace qv {
namespace veltoXT {
namespace compat {

namespace {
// A namespace-scope object, so that it exists from load time on and no thread races its creation.
qv::vks::osdep::CriticalSection compatLock;
}  // namespace

qv::vks::osdep::CriticalSection& CompatLock() noexcept { return compatLock; }

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
