// The build itself: a PE32+ program under Wine with the COM task allocator and threads.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <thread>

TEST(Toolchain, TaskAllocatorRoundTrip)
{
    void* p = CoTaskMemAlloc(64);
    ASSERT_NE(p, nullptr);
    p = CoTaskMemRealloc(p, 128);
    ASSERT_NE(p, nullptr);
    CoTaskMemFree(p);
}

TEST(Toolchain, ThreadsRunWithoutRuntimeDll)
{
    int value = 0;
    std::thread t([&] { value = 42; });
    t.join();
    EXPECT_EQ(value, 42);
    EXPECT_EQ(sizeof(void*), 8u);
}
