// Threads of SKSOCK.dll's own: the starter shared with qvvxtcor.dll (net/LibraryThread.h).
#pragma once

#include "platform/sksock/net/LibraryThread.h"

namespace sksock {

using net::StartLibraryThread;

}  // namespace sksock
