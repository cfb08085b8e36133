#include "qv/veltoXT/compat/EnabledProtocols.h"

#include "qv/veltoXT/compat/GetEnabledProtocols.h"

namespace qv {
namespace veltoXT {
namespace compat {

EnabledProtocols EnabledProtocols::FromSettings()
{
    EnabledProtocols protocols;
    GetEnabledProtocols(nullptr, protocols.legacy, protocols.xt);
    return protocols;
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
