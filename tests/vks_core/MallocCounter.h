// Counts live blocks of the COM task allocator while it exists (a registered IMallocSpy), so a
// test can prove that what it allocated was freed.
#pragma once

#include <objbase.h>

// Meant to live in a scope that encloses the code under test: the constructor registers it and the
// destructor revokes it. Registration can fail, and Live() then stays 0 whatever is leaked, so
// check Registered() first.
class MallocCounter : public IMallocSpy {
public:
    MallocCounter();
    ~MallocCounter();
    MallocCounter(const MallocCounter&) = delete;
    MallocCounter& operator=(const MallocCounter&) = delete;

    bool Registered() const { return registered_; }
    long Live() const { return live_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    // Fixed values, since the scope owns the object and no release may delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // COM goes on with what a hook returns, so the hooks that only pass through must hand back
    // their argument unchanged.
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override;
    void* STDMETHODCALLTYPE PreFree(void* request, BOOL spyed) override;
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL spyed) override;
    void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL spyed) override;
    void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    volatile long live_ = 0;
    // Set before a resize and read after it: only the first hook sees the old pointer, only the
    // second sees whether the new block exists.
    bool reallocFromNull_ = false;
    bool registered_ = false;
};
