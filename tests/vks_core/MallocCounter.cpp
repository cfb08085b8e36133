/*
 * Keeps the live count in step with the allocator by adjusting it in the hooks around allocation,
 * freeing and resizing.
 */
#include "MallocCounter.h"

MallocCounter::MallocCounter() { registered_ = SUCCEEDED(CoRegisterMallocSpy(this)); }

MallocCounter::~MallocCounter()
{
    // A process has one spy at a time, so revoking after a failed registration could remove
    // somebody else's.
    if (registered_)
        CoRevokeMallocSpy();
}

HRESULT MallocCounter::QueryInterface(REFIID iid, void** out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
        *out = static_cast<IMallocSpy*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

void* MallocCounter::PostAlloc(void* actual)
{
    if (actual != nullptr)
        InterlockedIncrement(&live_);
    return actual;
}

void* MallocCounter::PreFree(void* request, BOOL spyed)
{
    // A block from before the registration arrives with spyed false. It was never counted, so
    // subtracting it would drive the count too low.
    if (request != nullptr && spyed)
        InterlockedDecrement(&live_);
    return request;
}

SIZE_T MallocCounter::PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL spyed)
{
    reallocFromNull_ = request == nullptr;
    // Resizing to 0 frees the block. Other resizes of an existing block leave the count alone.
    if (request != nullptr && size == 0 && spyed)
        InterlockedDecrement(&live_);
    *newRequest = request;
    return size;
}

void* MallocCounter::PostRealloc(void* actual, BOOL)
{
    if (reallocFromNull_ && actual != nullptr)
        InterlockedIncrement(&live_);
    return actual;
}
