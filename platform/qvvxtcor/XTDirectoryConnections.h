// The XT directory connections qvvxtcor.dll keeps open between queries, one per machine at most
// (platform/transport/KeptConnections.h). Made on first use and never destroyed: its reaper
// thread holds the library, so nothing of it can outlive the code. XTCore closes them all when
// the last client reference on the root object goes, which the product drops before it unloads
// the library.
#pragma once

#include "platform/transport/KeptConnections.h"

namespace qvvxtcor {

transport::KeptConnections& XTDirectoryConnections();

}  // namespace qvvxtcor
