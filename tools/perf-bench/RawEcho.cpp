/*
 * Client and server move the same 64 bytes in opposite order, so a trip succeeds only once the
 * whole echo is back.
 */
#include "Floors.h"

namespace perfbench {

namespace {

constexpr int kSize = 64;

void Echo(std::uintptr_t s)
{
    char buffer[kSize];
    while (RawExactly(s, buffer, kSize, false) && RawExactly(s, buffer, kSize, true)) {
    }
}

}  // namespace

RawEcho::RawEcho()
    : loopback_(&Echo)
{
}

bool RawEcho::RoundTrip()
{
    char buffer[kSize] = {1};
    const std::uintptr_t c = loopback_.Client();
    return RawExactly(c, buffer, kSize, true) && RawExactly(c, buffer, kSize, false);
}

}  // namespace perfbench
