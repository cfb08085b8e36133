// Threads of SKSOCK.dll's own: the starter shared with qvvxtcor.dll (platform/transport/LibraryThread.h).
#pragma once

#include "platform/transport/LibraryThread.h"

namespace sksock {

using transport::StartLibraryThread;

}  // namespace sksock
