// The handle owner: every handle it takes is closed exactly once, by whichever owner holds it
// last; values that mean no handle are never closed; a failed close is reported. Kernel handles
// (ScopedHandle) are checked against the system itself.
#include "qv/vks/osdep/BasicScopedHandle.h"
#include "qv/vks/osdep/ScopedHandle.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using qv::vks::osdep::BasicScopedHandle;
using qv::vks::osdep::ScopedHandle;

// Handles are numbers; negative ones mean none; closing 13 fails.
struct CountingTraits {
    using Handle = int;
    static Handle Invalid() noexcept { return -1; }
    static bool IsNone(Handle handle) noexcept { return handle < 0; }
    static bool Close(Handle handle) noexcept
    {
        closed.push_back(handle);
        return handle != 13;
    }
    static std::vector<int> closed;
};
std::vector<int> CountingTraits::closed;

using Owner = BasicScopedHandle<CountingTraits>;

TEST(BasicScopedHandle, ClosesEachHandleOnceByItsLastOwner)
{
    CountingTraits::closed.clear();
    {
        Owner a(1);
        Owner b(std::move(a));  // b owns 1
        EXPECT_FALSE(a.IsValid());
        Owner c(2);
        c = std::move(b);  // 2 closed, c owns 1
        EXPECT_EQ(CountingTraits::closed, (std::vector<int>{2}));
        Owner& self = c;
        c = std::move(self);
        EXPECT_EQ(c.Get(), 1);
        c.Reset(3);  // 1 closed
        Owner none(-7);
        EXPECT_FALSE(none.IsValid());
        EXPECT_EQ(none.Get(), -1);
        Owner d(4);
        EXPECT_TRUE(d.Close());
        EXPECT_TRUE(d.Close());  // nothing left to close
        EXPECT_EQ(CountingTraits::closed, (std::vector<int>{2, 1, 4}));
        Owner failing(13);
        EXPECT_FALSE(failing.Close());
        EXPECT_FALSE(failing.IsValid());
    }
    EXPECT_EQ(CountingTraits::closed, (std::vector<int>{2, 1, 4, 13, 3}));
}

TEST(ScopedHandle, TakesSystemResultsAsTheyComeAndClosesTheHandle)
{
    for (void* none : {static_cast<void*>(nullptr), INVALID_HANDLE_VALUE}) {
        ScopedHandle h(none);
        EXPECT_FALSE(h.IsValid());
        EXPECT_EQ(h.Get(), INVALID_HANDLE_VALUE);
        EXPECT_TRUE(h.Close());
    }
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    {
        ScopedHandle owner(event);
        ScopedHandle moved(std::move(owner));
        EXPECT_FALSE(owner.IsValid());
        DWORD flags = 0;
        EXPECT_TRUE(GetHandleInformation(moved.Get(), &flags));
    }
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(event, &flags));
}

}  // namespace
