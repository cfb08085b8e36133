/*
 * Checks a lock keyed by a file path: which paths share a mutex name, that a hold on one thread
 * shuts out another, and that a thread ending with the lock held does not block the next taker. In
 * the exclusion test two events put the threads in order, so the result does not depend on timing.
 */
#include "velto/skstatic/IniFileLock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

using velto::skstatic::IniFileLock;

namespace {

struct Event {
    // Manual-reset and unsignalled at first: once Set, it stays signalled for later waits.
    Event()
        : h(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~Event() { CloseHandle(h); }
    void Set() { SetEvent(h); }
    bool Wait(DWORD ms = 10000) { return WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }
    HANDLE h;
};

}  // namespace

TEST(IniFileLock, NamesFollowThePathWithoutCase)
{
    EXPECT_EQ(IniFileLock::MutexName("C:\\windows\\velto.ini"), IniFileLock::MutexName("c:\\WINDOWS\\VELTO.INI"));
    EXPECT_NE(IniFileLock::MutexName("C:\\windows\\velto.ini"), IniFileLock::MutexName("C:\\ProgramData\\velto.ini"));
    // "x" has no backslash of its own, so one in the name could only come from a namespace prefix
    // such as "Global\".
    EXPECT_EQ(IniFileLock::MutexName("x").find(L'\\'), std::wstring::npos);
}

TEST(IniFileLock, ExcludesOtherThreadsUntilReleased)
{
    const std::string path = "C:\\lock-test\\velto.ini";
    Event held, release;
    bool otherGotIt = true;
    std::thread holder([&] {
        IniFileLock lock(path);
        EXPECT_TRUE(lock.IsHeld());
        IniFileLock again(path, 0);  // recursive for the holding thread
        EXPECT_TRUE(again.IsHeld());
        held.Set();
        release.Wait();
    });
    ASSERT_TRUE(held.Wait());
    {
        // Must run on a thread other than the holder's, because the holder could take the lock
        // again.
        IniFileLock other("c:\\LOCK-TEST\\VELTO.INI", 0);
        otherGotIt = other.IsHeld();
    }
    IniFileLock unrelated("C:\\lock-test\\other.ini", 0);
    EXPECT_TRUE(unrelated.IsHeld());
    release.Set();
    holder.join();
    EXPECT_FALSE(otherGotIt);
    IniFileLock after(path, 0);
    EXPECT_TRUE(after.IsHeld());
}

TEST(IniFileLock, AHolderThatDiedLeavesTheLockFree)
{
    const std::string path = "C:\\lock-test\\abandoned.ini";
    std::thread dying([&] {
        IniFileLock* leaked = new IniFileLock(path);  // never released: the thread ends holding it
        EXPECT_TRUE(leaked->IsHeld());
    });
    dying.join();
    // Windows hands an abandoned mutex to the next waiter, so the wait ends with ownership instead
    // of running its 5 seconds.
    IniFileLock next(path, 5000);
    EXPECT_TRUE(next.IsHeld());
}
