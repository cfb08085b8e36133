/*
 * Follows each task allocation from its Pre call to its Post call and keeps a record per block
 * address, which a free marks but does not erase. Tests register the spy, run the code and then
 * query the records. All of this state is shared between threads under mutex_.
 */
#include "TaskAllocatorSpy.h"

#include <objbase.h>

namespace skbrow_test {

TaskAllocatorSpy::~TaskAllocatorSpy() { Revoke(); }

bool TaskAllocatorSpy::Register()
{
    registered_ = CoRegisterMallocSpy(this) == S_OK;
    return registered_;
}

void TaskAllocatorSpy::Revoke()
{
    // Revokes only its own registration, so a spy registered by someone else stays in place.
    if (registered_)
        CoRevokeMallocSpy();
    registered_ = false;
}

void TaskAllocatorSpy::Reset()
{
    // Later frees of forgotten blocks are ignored. A refusal that was set stays in force.
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.clear();
}

void TaskAllocatorSpy::RefuseOnThisThread(SIZE_T size)
{
    // One size and thread pair is held; a new call replaces it.
    std::lock_guard<std::mutex> lock(mutex_);
    refusedSize_ = size;
    refusedOn_ = GetCurrentThreadId();
}

std::size_t TaskAllocatorSpy::Live(DWORD madeOn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t live = 0;
    // 0 stands for all threads, as it is no valid thread id.
    for (const auto& entry : blocks_)
        if (!entry.second.freed && (madeOn == 0 || entry.second.madeOn == madeOn))
            ++live;
    return live;
}

std::size_t TaskAllocatorSpy::Made()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
}

std::map<void*, TaskAllocatorSpy::Block> TaskAllocatorSpy::Blocks()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

// Takes no reference: AddRef and Release return constants, and the owner decides the lifetime.
HRESULT TaskAllocatorSpy::QueryInterface(REFIID iid, void** out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
        *out = static_cast<IMallocSpy*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

SIZE_T TaskAllocatorSpy::PreAlloc(SIZE_T size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const DWORD thread = GetCurrentThreadId();
    // Returning 0 for a nonzero size makes COM fail the allocation without calling PostAlloc.
    if (refusedOn_ == thread && size == refusedSize_)
        return 0;
    // PostAlloc gets only the address. Keyed by thread, because the lock is dropped in between: if
    // threads A and B ask for 16 and 32 bytes, each still records its own size.
    pendingSize_[thread] = size;
    return size;
}

void* TaskAllocatorSpy::PostAlloc(void* actual)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Record(actual);
    return actual;
}

void* TaskAllocatorSpy::PreFree(void* request, BOOL)
{
    std::lock_guard<std::mutex> lock(mutex_);
    MarkFreed(request);
    return request;
}

SIZE_T TaskAllocatorSpy::PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL)
{
    std::lock_guard<std::mutex> lock(mutex_);
    MarkFreed(request);  // the block moves, or goes (size 0)
    pendingSize_[GetCurrentThreadId()] = size;
    *newRequest = request;
    return size;
}

void* TaskAllocatorSpy::PostRealloc(void* actual, BOOL)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Record(actual);
    return actual;
}

void TaskAllocatorSpy::Record(void* actual)
{
    if (actual == nullptr)
        return;
    const DWORD thread = GetCurrentThreadId();
    Block b;
    b.size = pendingSize_[thread];
    b.madeOn = thread;
    // A reused address gets a fresh record, live again.
    blocks_[actual] = b;
}

void TaskAllocatorSpy::MarkFreed(void* request)
{
    if (request == nullptr)
        return;
    const auto it = blocks_.find(request);
    // Blocks made before registration or Reset are not found and are skipped; a block already
    // marked keeps its first freeing thread.
    if (it != blocks_.end() && !it->second.freed) {
        it->second.freed = true;
        it->second.freedOn = GetCurrentThreadId();
    }
}

}  // namespace skbrow_test
