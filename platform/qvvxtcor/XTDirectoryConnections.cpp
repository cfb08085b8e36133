#include "platform/qvvxtcor/XTDirectoryConnections.h"

namespace qvvxtcor {

transport::KeptConnections& XTDirectoryConnections()
{
    static transport::KeptConnections* kept = new transport::KeptConnections();
    return *kept;
}

}  // namespace qvvxtcor
