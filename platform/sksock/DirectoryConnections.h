// The directory connections SKSOCK.dll keeps open between queries, one per machine at most
// (platform/transport/KeptConnections.h). Made on first use and never destroyed: its reaper
// thread holds the library, so nothing of it can outlive the code.
#pragma once

#include "platform/transport/KeptConnections.h"

namespace sksock {

transport::KeptConnections& DirectoryConnections();

}  // namespace sksock
