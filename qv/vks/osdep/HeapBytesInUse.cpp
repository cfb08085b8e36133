/*
 * Adds up the busy blocks of the process's heaps, leaving out a heap that cannot be locked.
 */
#include "qv/vks/osdep/HeapBytesInUse.h"

#include <windows.h>

#include <vector>

namespace qv {
namespace vks {
namespace osdep {

std::uint64_t HeapBytesInUse()
{
    std::vector<HANDLE> heaps(256);
    DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (n > heaps.size())
        n = static_cast<DWORD>(heaps.size());
    std::uint64_t total = 0;
    for (DWORD i = 0; i < n; ++i) {
        if (!HeapLock(heaps[i]))
            continue;
        // HeapWalk starts from a zeroed entry and continues from the previous one, so the heap
        // stays locked until the walk ends.
        PROCESS_HEAP_ENTRY e{};
        while (HeapWalk(heaps[i], &e))
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += e.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
