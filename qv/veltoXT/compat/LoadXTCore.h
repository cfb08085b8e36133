// Loads the Velto XT core library and obtains its IVeltoXT4 interface.
#pragma once

#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"
#include "qv/vks/osdep/SharedLibrary.h"

namespace qv {
namespace veltoXT {
namespace compat {

// Looks in the folder named by the registry ("VeltoXT", "installDir"; the shared folder's
// "Velto XT" when that cannot be read), then in the application's folder and the system folder
// (never in the current directory). On success library holds the
// loaded library, xt the interface, and the answer is true; otherwise both stay as they were and
// status tells why.
bool LoadXTCore(qv::vks::osdep::SharedLibrary& library, qv::vks::RefPtr<IVeltoXT4>& xt, qv::vks::Status& status);

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
