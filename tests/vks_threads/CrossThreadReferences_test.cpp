#include <gtest/gtest.h>

#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/SharedBuffer.h"

#include <windows.h>
#include <objidl.h>

#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace qv::vks;

namespace {

// Watches the COM task allocator: which blocks it handed out and which thread freed them.
class TaskAllocatorSpy : public IMallocSpy {
public:
    struct Block {
        SIZE_T size = 0;
        bool freed = false;
        DWORD freedOn = 0;
    };

    std::map<void*, Block> Blocks()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pendingSize_[GetCurrentThreadId()] = size;
        return size;
    }
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (actual) {
            Block b;
            b.size = pendingSize_[GetCurrentThreadId()];
            blocks_[actual] = b;
        }
        return actual;
    }
    void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = blocks_.find(request);
        if (it != blocks_.end()) {
            it->second.freed = true;
            it->second.freedOn = GetCurrentThreadId();
        }
        return request;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override
    {
        *newRequest = request;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    std::mutex mutex_;
    std::map<DWORD, SIZE_T> pendingSize_;
    std::map<void*, Block> blocks_;
};

class IWork : public RefCountedInterface<IWork> {
public:
    virtual int Value() = 0;
};

struct Destruction {
    int count = 0;
    DWORD thread = 0;
};

class Work : public RefCountedImplementation<IWork, RefCountedThreadSafePolicy> {
public:
    explicit Work(Destruction& d)
        : d_(d)
    {
    }
    ~Work() override
    {
        ++d_.count;
        d_.thread = GetCurrentThreadId();
    }
    int Value() override { return 5; }
    int padding_[16] = {};  // a size the spy can tell apart

private:
    Destruction& d_;
};

class SpyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoRegisterMallocSpy(&spy_), S_OK); }
    void TearDown() override { CoRevokeMallocSpy(); }
    TaskAllocatorSpy spy_;
};

}  // namespace

TEST_F(SpyTest, ObjectReleasedOnAnotherThreadIsDestroyedAndFreedThere)
{
    Destruction d;
    RefPtr<IWork> work(new Work(d));
    void* memory = dynamic_cast<Work*>(work.get());
    {
        auto blocks = spy_.Blocks();
        ASSERT_EQ(blocks.count(memory), 1u) << "the object's memory is not from the task allocator";
        EXPECT_EQ(blocks[memory].size, sizeof(Work));
    }

    RefPtr<IWork> shared = work;  // two references, one per thread
    DWORD releaser = 0;
    std::thread other([moved = std::move(shared), &releaser]() mutable {
        releaser = GetCurrentThreadId();
        EXPECT_EQ(moved->Value(), 5);
        moved.reset();  // the last reference, once the test thread has let go
    });
    work.reset();
    other.join();

    EXPECT_EQ(d.count, 1);
    const auto blocks = spy_.Blocks();
    ASSERT_TRUE(blocks.at(memory).freed);
    // The thread that dropped the last reference destroyed the object and freed its memory.
    EXPECT_EQ(blocks.at(memory).freedOn, d.thread);
}

TEST(CrossThreadReferences, ConcurrentCountingDestroysExactlyOnce)
{
    for (int round = 0; round < 20; ++round) {
        Destruction d;
        RefPtr<IWork> work(new Work(d));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([copy = work]() mutable {
                for (int i = 0; i < 2000; ++i) {
                    RefPtr<IWork> extra = copy;
                    extra.reset();
                }
            });
        }
        work.reset();  // whichever thread lets go last destroys
        for (std::thread& t : threads)
            t.join();
        ASSERT_EQ(d.count, 1);
    }
}

TEST(CrossThreadReferences, SharedBufferCopiesOnManyThreads)
{
    SharedBuffer buffer("payload", 7);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&buffer] {
            for (int i = 0; i < 5000; ++i) {
                SharedBuffer copy(buffer);
                SharedBuffer another;
                another = copy;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(buffer.unique());
    EXPECT_EQ(buffer.size(), 7u);
}
