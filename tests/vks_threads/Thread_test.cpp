/*
 * Runs small Thread subclasses and checks starting, joining, exit codes, the priority map and the
 * naming exception. The subclasses pass results through plain members, which the test reads after
 * Join; while a body is still running, events do the signalling. Exit codes are read through a
 * separate handle, and the naming exception is caught on its way by a vectored handler that stores
 * a copy in a global.
 */
#include <gtest/gtest.h>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/Event.h"
#include "qv/vks/osdep/Thread.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>

using qv::vks::osdep::Event;
using qv::vks::osdep::Thread;

namespace {

// The fields have no lock: the new thread writes them in Run and the test reads them after Join.
class Recorder : public Thread {
public:
    uint32_t ranOn = 0;
    int runs = 0;
    bool throwInRun = false;

private:
    uint32_t Run() override
    {
        ranOn = GetCurrentThreadId();
        // Counted before the throw, so a body that fails still shows as one run.
        ++runs;
        if (throwInRun)
            throw std::runtime_error("boom");
        return 7;
    }
};

// Holds its thread until released, so the test can look at it while it runs.
class Gate : public Thread {
public:
    Event open{true, false};
    Event running{true, false};

private:
    uint32_t Run() override
    {
        // Must come before the wait on open: the test waits for this signal before it sets open,
        // so the other order would leave both sides waiting.
        running.Set();
        open.Wait();
        return 0;
    }
};

}  // namespace

TEST(Thread, RunsTheBodyOnANewThreadAndJoins)
{
    Recorder t;
    EXPECT_FALSE(t.IsStarted());
    t.Start("recorder", 0);
    EXPECT_TRUE(t.IsStarted());
    t.Join();
    EXPECT_FALSE(t.IsStarted());
    EXPECT_EQ(t.runs, 1);
    // The thread id stays readable after Join.
    EXPECT_EQ(t.ranOn, t.GetThreadId());
    EXPECT_NE(t.ranOn, GetCurrentThreadId());

    t.Start(nullptr, 32768);  // again after Join, unnamed, with a stack size
    t.Join();
    EXPECT_EQ(t.runs, 2);
    t.Join();  // nothing to join: harmless
}

TEST(Thread, StartingARunningThreadIsAnInvalidOperation)
{
    Gate g;
    g.Start("gate", 0);
    // Once this is signalled the body is certain to be running, so the second Start meets a live
    // thread.
    ASSERT_TRUE(g.running.Wait(10000));
    EXPECT_THROW(g.Start("gate", 0), qv::vks::exception::InvalidOperation);
    // Has to precede Join, which would otherwise wait for a body that is itself waiting for this
    // event.
    g.open.Set();
    g.Join();
}

namespace {

// Starts t and answers its exit code, read through a handle of our own before Join closes its.
uint32_t ExitCodeOf(Thread& t)
{
    t.Start(nullptr, 0);
    // The id is still valid even if the body has already finished, because t keeps its own handle
    // until Join. The two rights cover the wait and the exit code query.
    HANDLE h = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, t.GetThreadId());
    EXPECT_NE(h, nullptr);
    // Matches no expected code, so a failed OpenThread shows up in the caller's comparison as
    // well.
    DWORD code = 0xDEAD;
    if (h) {
        // A thread that is still running would report STILL_ACTIVE instead of its result.
        WaitForSingleObject(h, INFINITE);
        GetExitCodeThread(h, &code);
        CloseHandle(h);
    }
    t.Join();
    return code;
}

}  // namespace

TEST(Thread, TheBodysResultIsTheExitCode)
{
    Recorder t;
    EXPECT_EQ(ExitCodeOf(t), 7u);
}

TEST(Thread, AnExceptionLeavingTheBodyEndsOnlyThatThreadWithItsCode)
{
    Recorder t;
    t.throwInRun = true;
    EXPECT_EQ(ExitCodeOf(t), 0x80004005u);  // a std::runtime_error
    EXPECT_EQ(t.runs, 1);
}

TEST(Thread, PriorityMap)
{
    Recorder t;
    // Indexed by level. Both ends are doubled: levels 0 and 1 give -15, levels 7 and 8 give 15,
    // and level 4 is the normal priority 0. The thread need not be started for the lookup.
    const int32_t expected[9] = {-15, -15, -2, -1, 0, 1, 2, 15, 15};
    for (uint32_t level = 0; level < 9; ++level)
        EXPECT_EQ(t.GetMappedPriority(level), expected[level]) << level;
}

namespace {

// Holds a copy of the exception's parameters; the name is copied as text because info[1] is only
// an address.
struct NameRecord {
    bool seen = false;
    ULONG_PTR info[4] = {};
    std::string name;
};
NameRecord g_nameRecord;

LONG CALLBACK WatchNaming(EXCEPTION_POINTERS* p)
{
    // A vectored handler sees the exceptions of the whole process, so code and parameter count are
    // checked before the parameters are used.
    if (p->ExceptionRecord->ExceptionCode == 0x406D1388 && p->ExceptionRecord->NumberParameters == 4) {
        g_nameRecord.seen = true;
        std::memcpy(g_nameRecord.info, p->ExceptionRecord->ExceptionInformation, sizeof g_nameRecord.info);
        g_nameRecord.name = reinterpret_cast<const char*>(p->ExceptionRecord->ExceptionInformation[1]);
    }
    // Lets the search go on, so the exception still reaches the handler inside NameForDebugger.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

TEST(Thread, NamingRaisesTheDebuggerRecordAndSwallowsIt)
{
    // Stands in for a debugger: looks at the exception first and passes it on.
    void* watcher = AddVectoredExceptionHandler(1, &WatchNaming);
    ASSERT_NE(watcher, nullptr);
    Thread::NameForDebugger(4321, "Velto Client Socket Service Lookup Thread");
    // Removed before the assertions, since a failing ASSERT returns at once and would leave the
    // handler registered.
    RemoveVectoredExceptionHandler(watcher);

    ASSERT_TRUE(g_nameRecord.seen);
    EXPECT_EQ(g_nameRecord.info[0], 0x1000u);
    EXPECT_EQ(g_nameRecord.name, "Velto Client Socket Service Lookup Thread");
    EXPECT_EQ(g_nameRecord.info[2], 4321u);
    EXPECT_EQ(g_nameRecord.info[3], 0u);
}
