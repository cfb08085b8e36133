/*
 * Checks that reference counts hold up when references are copied and dropped on several threads.
 * Work reports its destruction into a Destruction record owned by the test, which reads it after
 * joining the threads. The fixture adds an allocator spy, so one test can also tell which thread
 * freed the object's memory. SharedBuffer is tested through its count alone: after all copies are
 * gone the original must be the sole owner.
 */
#include <gtest/gtest.h>

#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/SharedBuffer.h"
#include "tests/support/TaskAllocatorSpy.h"

#include <windows.h>
#include <objidl.h>

#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace qv::vks;

namespace {

class IWork : public RefCountedInterface<IWork> {
public:
    virtual int Value() = 0;
};

// Has to outlive the Work that refers to it. The fields are plain, so they may be read only once
// the threads that could destroy the object have been joined.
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
    // If the spy cannot be registered the test body does not run; TearDown still does.
    void SetUp() override { ASSERT_TRUE(spy_.Register()); }
    void TearDown() override { spy_.Revoke(); }
    skbrow_test::TaskAllocatorSpy spy_;
};

}  // namespace

TEST_F(SpyTest, ObjectReleasedOnAnotherThreadIsDestroyedAndFreedThere)
{
    Destruction d;
    RefPtr<IWork> work(new Work(d));
    // The spy's map is keyed by the start of a block, and the cast to the full type gives the
    // address of the whole object. After the object is gone the pointer serves as a key and is not
    // followed.
    void* memory = dynamic_cast<Work*>(work.get());
    {
        auto blocks = spy_.Blocks();
        ASSERT_EQ(blocks.count(memory), 1u) << "the object's memory is not from the task allocator";
        EXPECT_EQ(blocks[memory].size, sizeof(Work));
    }

    RefPtr<IWork> shared = work;  // two references, one per thread
    DWORD releaser = 0;
    // The reference is moved into the lambda, so the test thread keeps just the one in work. The
    // lambda is mutable because it resets its capture.
    std::thread other([moved = std::move(shared), &releaser]() mutable {
        releaser = GetCurrentThreadId();
        EXPECT_EQ(moved->Value(), 5);
        moved.reset();  // the last reference, once the test thread has let go
    });
    // This can run before or after the reset on the other thread, so either thread may be the last
    // owner. The check at the end therefore compares with the thread recorded by the destructor.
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
            // Each thread owns a reference through its capture and adds and drops 2000 more. The
            // captured one goes when the thread ends, so after the joins no reference is left.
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
                // Both handles share the buffer's count and drop it at the end of each pass: 4 x
                // 5000 x 2 = 40000 extra references in all.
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
