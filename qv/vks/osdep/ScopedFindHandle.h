// Owns one file-search handle of the FindFirstFile family, which FindClose closes, and closes it
// when it goes. INVALID_HANDLE_VALUE (a search that found nothing or failed) counts as no handle.
#pragma once

#include <cstdint>

#include "qv/vks/osdep/BasicScopedHandle.h"

namespace qv {
namespace vks {
namespace osdep {

struct FindHandleTraits {
    using Handle = void*;  // HANDLE
    static Handle Invalid() noexcept { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }
    static bool IsNone(Handle handle) noexcept { return handle == Invalid(); }
    static bool Close(Handle handle) noexcept;
};

using ScopedFindHandle = BasicScopedHandle<FindHandleTraits>;

}  // namespace osdep
}  // namespace vks
}  // namespace qv
