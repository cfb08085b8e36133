/*
 * Checks a recursive lock, its scope guard and an atomic counter, from one thread and from
 * several. A thread that holds the lock can enter it again, so it cannot find out by trying
 * whether others are kept out; a short-lived second thread does that and is joined before its
 * result is read. Enters and leaves have to balance on the owning thread.
 */
#include <gtest/gtest.h>

#include "qv/vks/osdep/AtomicCounter.h"
#include "qv/vks/osdep/CriticalSection.h"

#include <thread>
#include <utility>
#include <vector>

using qv::vks::osdep::AtomicCounter;
using qv::vks::osdep::CriticalSection;
using qv::vks::osdep::CriticalSectionGuard;

namespace {

// The caller's own hold counts, since the probe runs on a new thread. TryEnter does not wait, so a
// held lock is reported at once; if the probe gets in, it must leave itself, as only the owner
// can.
bool HeldByAnotherThread(CriticalSection& lock)
{
    bool held = false;
    std::thread other([&] {
        held = !lock.TryEnter();
        if (!held)
            lock.Leave();
    });
    other.join();
    return held;
}

}  // namespace

TEST(CriticalSection, GuardHoldsForItsScopeAndIsRecursive)
{
    CriticalSection lock;
    {
        CriticalSectionGuard outer(lock);
        {
            CriticalSectionGuard inner(lock);  // the owner may enter again
            EXPECT_TRUE(HeldByAnotherThread(lock));
        }
        EXPECT_TRUE(HeldByAnotherThread(lock));  // one Leave of two
    }
    EXPECT_FALSE(HeldByAnotherThread(lock));
}

TEST(CriticalSection, MovedLockIsTheSameLock)
{
    CriticalSection first;
    first.Enter();
    // The move happens while the lock is held once, so that level passes to second and is left
    // through it.
    CriticalSection second(std::move(first));
    EXPECT_TRUE(HeldByAnotherThread(second));
    second.Leave();
    EXPECT_FALSE(HeldByAnotherThread(second));
}

TEST(CriticalSection, SerialisesUpdatesFromManyThreads)
{
    CriticalSection lock;
    uint64_t total = 0;  // plain: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CriticalSectionGuard guard(lock);
                // A read, an addition and a write: without the guard two threads could read the
                // same total and one update would be lost.
                total = total + 1;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(total, 8u * 20000u);
}

// The levels a thread holds: counted per Enter and Leave, invisible to other threads, and all
// left and taken back together.
TEST(CriticalSection, KnowsTheLevelsItsOwnerHoldsAndLeavesThemAll)
{
    // With 0 levels, LeaveAll and EnterLevels must both do nothing, and the lock stays free
    // throughout.
    for (const std::uint32_t levels : {0u, 1u, 3u}) {
        SCOPED_TRACE(levels);
        CriticalSection lock;
        for (std::uint32_t i = 0; i < levels; ++i)
            lock.Enter();
        EXPECT_EQ(lock.HeldLevels(), levels);
        EXPECT_EQ(lock.HeldByCurrentThread(), levels != 0);
        // 99 matches no expected count, so a variable the thread failed to write would show.
        std::uint32_t seenByOther = 99;
        std::thread([&] { seenByOther = lock.HeldLevels(); }).join();
        EXPECT_EQ(seenByOther, 0u);

        const std::uint32_t left = lock.LeaveAll();
        EXPECT_EQ(left, levels);
        EXPECT_EQ(lock.HeldLevels(), 0u);
        EXPECT_FALSE(HeldByAnotherThread(lock));
        // This thread would wait forever if LeaveAll had kept a level.
        std::thread([&] {
            CriticalSectionGuard guard(lock);  // the other thread's own count
            seenByOther = lock.HeldLevels();
        }).join();
        EXPECT_EQ(seenByOther, 1u);

        lock.EnterLevels(left);
        EXPECT_EQ(lock.HeldLevels(), levels);
        EXPECT_EQ(HeldByAnotherThread(lock), levels != 0);
        for (std::uint32_t i = 0; i < levels; ++i)
            lock.Leave();
        EXPECT_EQ(lock.HeldLevels(), 0u);
    }
}

TEST(AtomicCounter, Operations)
{
    AtomicCounter c;
    EXPECT_EQ(c.load(), 0u);
    // increment and decrement return the new value, whereas exchange below returns the old one.
    EXPECT_EQ(c.increment(), 1u);
    EXPECT_EQ(c.decrement(), 0u);
    EXPECT_EQ(c.decrement(), 0xFFFFFFFFu);  // wraps as a u32
    c.set(5);
    EXPECT_EQ(c.exchange(9), 5u);
    EXPECT_TRUE(c.greaterThan(8));
    EXPECT_FALSE(c.greaterThan(9));

    AtomicCounter shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i)
                shared.increment();
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(shared.load(), 8u * 50000u);
}
