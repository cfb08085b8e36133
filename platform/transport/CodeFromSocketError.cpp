#include <winsock2.h>

#include "platform/transport/CodeFromSocketError.h"

#include "platform/transport/ResultCodes.h"

namespace transport {

std::int32_t CodeFromSocketError(int wsaError)
{
    if (wsaError == 0)
        return kSuccess;
    if (wsaError == WSAETIMEDOUT)
        return kTimeout;
    return static_cast<std::int32_t>(0x80070000u | (static_cast<std::uint32_t>(wsaError) & 0xFFFFu));
}

}  // namespace transport
