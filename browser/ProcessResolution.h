// Where a process resolution (request 16, reply 25) sends the browse next.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"

namespace skbrow {

struct ProcessResolution {
    qv::vks::StringBase<> machine;
    qv::vks::StringBase<> process;
    qv::vks::StringBase<> service;  // "PROCESS" or "ZEZIRIVADI_BROWSER"
    qv::vks::StringBase<> itemPath;
};

// The outcome of a resolution request: its status and, when the reply named a machine, a
// process and a service, where they point.
struct ResolveOutcome {
    std::int32_t status = 0;
    bool resolved = false;
    ProcessResolution resolution;
};

}  // namespace skbrow
