/*
 * Checks the Event wrapper and WaitForEvents. The first constructor argument selects manual reset
 * and the second the initial state. Waits with a limit of 0 just test the state, so most of the
 * checks run on one thread; Relay adds a second thread to show that Set wakes a blocked waiter.
 * WaitForEvents returns an index, or -1 for both a timeout and a failure.
 */
#include <gtest/gtest.h>

#include "qv/vks/osdep/Event.h"
#include "qv/vks/osdep/Thread.h"

#include <vector>

using qv::vks::osdep::Event;
using qv::vks::osdep::WaitForEvents;

TEST(Event, AutoAndManualReset)
{
    Event manual(true, false);
    EXPECT_FALSE(manual.Wait(0));
    EXPECT_FALSE(manual.IsSet());
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));  // stays signalled
    EXPECT_TRUE(manual.IsSet());
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    Event automatic(false, true);
    // The successful wait resets the event, so the next one times out.
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));  // one waiter took it
    automatic.Set();
    automatic.Wait();  // no limit, but signalled
    EXPECT_FALSE(automatic.IsSet());
}

TEST(Event, TimedWaitRunsOutOnAnUnsignalledEvent)
{
    Event e(false, false);
    EXPECT_FALSE(e.Wait(20));
}

namespace {

// Waits on one event, then sets another.
class Relay : public qv::vks::osdep::Thread {
public:
    Relay(Event& in, Event& out)
        : in_(in),
          out_(out)
    {
    }

private:
    uint32_t Run() override
    {
        in_.Wait();
        out_.Set();
        return 0;
    }
    Event& in_;
    Event& out_;
};

}  // namespace

TEST(Event, WakesAWaiterOnAnotherThread)
{
    Event ping(false, false), pong(false, false);
    Relay relay(ping, pong);
    relay.Start("relay", 0);
    // The relay cannot set pong before ping is set, so this holds however far its thread has got.
    EXPECT_FALSE(pong.IsSet());
    ping.Set();
    // The limit of ten seconds turns a lost wake-up into a failed check instead of an endless
    // wait.
    EXPECT_TRUE(pong.Wait(10000));
    relay.Join();
}

TEST(Event, ClosedEventRaisesOnUse)
{
    Event e(true, false);
    e.Close();
    e.Close();  // twice is harmless
    EXPECT_EQ(e.GetHandle(), nullptr);
    EXPECT_ANY_THROW(e.Set());
    EXPECT_ANY_THROW(e.Wait(0));
}

TEST(Event, WaitForSeveral)
{
    // Manual reset keeps the events signalled after a successful wait, so the calls below build on
    // each other.
    Event a(true, false), b(true, false), c(true, false);
    Event* events[] = {&a, &b, &c};

    EXPECT_EQ(WaitForEvents(3, events, false, 0), -1);  // none signalled: timeout
    b.Set();
    EXPECT_EQ(WaitForEvents(3, events, false, 0), 1);
    EXPECT_EQ(WaitForEvents(3, events, true, 0), -1);  // not all
    a.Set();
    c.Set();
    EXPECT_EQ(WaitForEvents(3, events, false, 0), 0);  // the lowest index
    EXPECT_EQ(WaitForEvents(3, events, true, 0), 0);

    // Outside 1..64 events, or a closed one: failure.
    std::vector<Event> many;
    for (int i = 0; i < 65; ++i)
        many.emplace_back(true, true);
    // Pointers are collected after the vector is full, because growth moves the events to new
    // addresses.
    std::vector<Event*> pointers;
    for (Event& e : many)
        pointers.push_back(&e);
    // 64 is the most that one Windows wait call accepts.
    EXPECT_EQ(WaitForEvents(64, pointers.data(), true, 0), 0);
    EXPECT_EQ(WaitForEvents(65, pointers.data(), true, 0), -1);
    EXPECT_EQ(WaitForEvents(0, pointers.data(), false, 0), -1);
    c.Close();
    // a and b are still signalled, yet one closed event makes the whole call fail.
    EXPECT_EQ(WaitForEvents(3, events, false, 0), -1);
}
