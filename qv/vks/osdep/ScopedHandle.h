// Owns one Windows handle that CloseHandle closes (files, mutexes, events, threads) and closes it
// when it goes. Both null and INVALID_HANDLE_VALUE count as no handle, so the results of the
// CreateFile family and of CreateMutex/OpenMutex can be taken as they come.
#pragma once

#include <cstdint>

#include "qv/vks/osdep/BasicScopedHandle.h"

namespace qv {
namespace vks {
namespace osdep {

struct KernelHandleTraits {
    using Handle = void*;  // HANDLE
    static Handle Invalid() noexcept { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }
    static bool IsNone(Handle handle) noexcept { return handle == nullptr || handle == Invalid(); }
    static bool Close(Handle handle) noexcept;
};

using ScopedHandle = BasicScopedHandle<KernelHandleTraits>;

}  // namespace osdep
}  // namespace vks
}  // namespace qv
