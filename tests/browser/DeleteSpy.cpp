#include "DeleteSpy.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<const void*> gWatched{nullptr};
std::atomic<std::size_t> gFrees{0};

void NoteFree(void* p) noexcept
{
    if (p != nullptr && p == gWatched.load())
        ++gFrees;
}

}  // namespace

// The replacements free as the runtime's own operator delete does: its operator new takes the
// block from malloc.
void operator delete(void* p) noexcept
{
    NoteFree(p);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    NoteFree(p);
    std::free(p);
}

namespace browsertest {

DeleteSpy::DeleteSpy(const void* block)
{
    gFrees = 0;
    gWatched = block;
}

DeleteSpy::~DeleteSpy() { gWatched = nullptr; }

std::size_t DeleteSpy::Frees() const { return gFrees.load(); }

}  // namespace browsertest
