#include "AllocationSpy.h"

#include <windows.h>
#include <objidl.h>

#include <atomic>

namespace fuzz {

namespace {

std::atomic<std::int64_t> live{0};
// The block and size of the reallocation in progress on this thread (Pre- to PostRealloc).
thread_local void* reallocFrom = nullptr;
thread_local SIZE_T reallocSize = 0;

// Counts blocks in (allocations, reallocations of nothing) and out (frees, reallocations to
// nothing). Calls come on any thread; the object is static, so counting its references is moot.
class CountingSpy final : public IMallocSpy {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown || riid == IID_IMallocSpy) {
            *out = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override { return cbRequest; }
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override
    {
        if (actual)
            ++live;
        return actual;
    }
    void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override
    {
        if (request)
            --live;
        return request;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T cbRequest, void** newRequest, BOOL) override
    {
        reallocFrom = request;
        reallocSize = cbRequest;
        *newRequest = request;
        return cbRequest;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override
    {
        if (!reallocFrom && actual)
            ++live;
        else if (reallocFrom && reallocSize == 0)
            --live;
        return actual;
    }
    void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

}  // namespace

bool InstallAllocationSpy()
{
    static CountingSpy spy;
    return SUCCEEDED(CoRegisterMallocSpy(&spy));
}

std::int64_t LiveAllocations() { return live.load(); }

}  // namespace fuzz
