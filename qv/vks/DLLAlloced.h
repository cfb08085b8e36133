#pragma once
// Base for objects whose memory comes from the COM task allocator, so that the module that
// drops the last reference may free an object another module created.
#include <cstddef>

namespace qv {
namespace vks {

class DLLAlloced {
public:
    // CoTaskMemAlloc; raises std::bad_alloc when it fails.
    static void* operator new(std::size_t size);
    static void* operator new[](std::size_t size);
    // CoTaskMemFree.
    static void operator delete(void* memory) noexcept;
    static void operator delete[](void* memory) noexcept;
    // Placement forms, hidden otherwise by the class-specific allocation above.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

protected:
    DLLAlloced() = default;
    ~DLLAlloced() = default;
};

}  // namespace vks
}  // namespace qv
