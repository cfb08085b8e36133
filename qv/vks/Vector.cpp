// Backs Vector's storage with the COM task allocator and reports a request it cannot serve as an
// exception, not as a null pointer.
#define QV_SOURCE "qv\\vks\\Vector"
#include "qv/vks/Vector.h"

#include <objbase.h>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

namespace qv {
namespace vks {
namespace detail {

void* VectorAllocate(size_t count, size_t elementSize)
{
    // Dividing keeps the check itself from overflowing: with 16-byte elements the largest count is
    // 134217727.
    if (elementSize != 0 && count > 0x7FFFFFFFu / elementSize)
        QV_RAISE(exception::OutOfRange());
    void* p = CoTaskMemAlloc(count * elementSize);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void VectorFree(void* p) noexcept { CoTaskMemFree(p); }

}  // namespace detail
}  // namespace vks
}  // namespace qv
