// Watches the COM task allocator while registered (an IMallocSpy): which blocks were made, on
// which thread, and which were freed where, so that a test can prove that what it allocated was
// freed. It can also refuse allocations of one size made on one thread, to drive out-of-memory
// paths. BSTRs pass through it only with OANOCACHE=1.
//
// Threads: the allocator calls it on any thread; every method takes mutex_. COM may call it
// until the last block made while it was registered is freed, so a spy that watches blocks
// which outlive the test should be static.
#pragma once

#include <objidl.h>

#include <cstddef>
#include <map>
#include <mutex>

namespace skbrow_test {

class TaskAllocatorSpy final : public IMallocSpy {
public:
    struct Block {
        SIZE_T size = 0;
        DWORD madeOn = 0;
        bool freed = false;
        DWORD freedOn = 0;
    };

    TaskAllocatorSpy() = default;
    ~TaskAllocatorSpy();
    TaskAllocatorSpy(const TaskAllocatorSpy&) = delete;
    TaskAllocatorSpy& operator=(const TaskAllocatorSpy&) = delete;

    // CoRegisterMallocSpy; false when another spy is registered. The destructor revokes.
    bool Register();
    void Revoke();

    // Forgets every block seen so far.
    void Reset();
    // From now on, allocations of size made on the calling thread fail.
    void RefuseOnThisThread(SIZE_T size);

    // Blocks made since the last Reset and not freed; with a thread id, only those made on it.
    std::size_t Live(DWORD madeOn = 0);
    // Blocks made since the last Reset.
    std::size_t Made();
    std::map<void*, Block> Blocks();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override;
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override;
    void* STDMETHODCALLTYPE PreFree(void* request, BOOL spyed) override;
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL spyed) override;
    void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override;
    void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    void MarkFreed(void* request);  // under mutex_
    void Record(void* actual);      // under mutex_

    std::mutex mutex_;
    bool registered_ = false;
    SIZE_T refusedSize_ = 0;
    DWORD refusedOn_ = 0;
    std::map<DWORD, SIZE_T> pendingSize_;  // per thread, from PreAlloc/PreRealloc to Post
    std::map<void*, Block> blocks_;
};

}  // namespace skbrow_test
