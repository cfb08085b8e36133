/*
 * Routes class-level new and delete to the COM task allocator; a zero size asks for one byte, and
 * a null answer becomes std::bad_alloc, so new never returns null.
 */
#include "qv/vks/DLLAlloced.h"

#include <objbase.h>
#include <new>

namespace qv {
namespace vks {

void* DLLAlloced::operator new(std::size_t size)
{
    void* memory = CoTaskMemAlloc(size == 0 ? 1 : size);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void* DLLAlloced::operator new[](std::size_t size) { return DLLAlloced::operator new(size); }

void DLLAlloced::operator delete(void* memory) noexcept { CoTaskMemFree(memory); }

void DLLAlloced::operator delete[](void* memory) noexcept { CoTaskMemFree(memory); }

}  // namespace vks
}  // namespace qv
