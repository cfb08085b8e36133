// What the process holds at one moment: its threads (a toolhelp snapshot), its handles (0 where
// the system does not count them), its working set, and its committed private memory (a walk of
// the address space with VirtualQuery, since the counter for it is not kept everywhere).
#pragma once

#include <cstdint>

namespace scalebench {

struct ProcessFigures {
    std::uint32_t threads = 0;
    std::uint32_t handles = 0;  // 0: not readable here
    std::uint64_t workingSet = 0;
    std::uint64_t privateCommitted = 0;

    static ProcessFigures Now();
};

}  // namespace scalebench
