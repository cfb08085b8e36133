// A library with its own copy of the support library, for the event-log unload test.
#include "qv/vks/osdep/ReleaseAssert.h"

extern "C" __declspec(dllexport) void ProbeReleaseAssert(const char* message)
{
    qv::vks::osdep::ReleaseAssert(message, "qv\\test\\Probe", 5);
}
