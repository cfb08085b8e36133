// The debug-build assertion: with the build's NDEBUG unset it ends the process with its message;
// with NDEBUG it is compiled out, its condition not even evaluated.
#define QV_SOURCE "tests\\assert\\DebugAssert_test"

#include "qv/vks/osdep/DebugAssert.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugAssert, EndsTheProcessOnlyWhereItIsCompiledIn)
{
    int evaluated = 0;
    QV_DEBUG_ASSERT(++evaluated == 1, "a condition that holds");
#ifdef NDEBUG
    EXPECT_EQ(evaluated, 0);
    QV_DEBUG_ASSERT(evaluated == 1, "compiled out");
#else
    EXPECT_EQ(evaluated, 1);
    EXPECT_DEATH(QV_DEBUG_ASSERT(evaluated == 0, "the lock is held"), "debug assertion failed: the lock is held");
#endif
}

}  // namespace
