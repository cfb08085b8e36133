// The name under which the browse root lists the local machine.
#pragma once

#include "qv/vks/StringBase.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

// The registry's "MachineName" (HKLM "Software\Quorvane\Velto") when it is set; otherwise the
// host name the legacy protocol library answers (GetHostMachineName: the host's network name, or
// the one a network map names), so that the root and the library agree on the local machine;
// otherwise the support library's GetLocalMachineName. Worked out afresh by each call.
qv::vks::StringBase<> LocalMachineName();

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
