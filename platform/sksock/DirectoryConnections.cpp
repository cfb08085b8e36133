#include "platform/sksock/DirectoryConnections.h"

namespace sksock {

transport::KeptConnections& DirectoryConnections()
{
    static transport::KeptConnections* kept = new transport::KeptConnections();
    return *kept;
}

}  // namespace sksock
