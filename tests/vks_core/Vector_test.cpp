/*
 * Checks Vector with plain integers and with strings. The integer test covers growth, order,
 * erasing and clearing. The string test covers element ownership: copies hold their own strings,
 * and a move leaves the source empty.
 */
#include <gtest/gtest.h>

#include "qv/vks/Vector.h"

using namespace qv::vks;

TEST(Vector, PushIndexIterateClear)
{
    Vector<int> v;
    EXPECT_TRUE(v.empty());
    // A vector that has held nothing has no buffer, so begin() is null.
    EXPECT_EQ(v.begin(), nullptr);
    for (int i = 0; i < 100; ++i)
        v.push_back(i);
    ASSERT_EQ(v.size(), 100u);
    EXPECT_GE(v.capacity(), 100u);
    int expected = 0;
    for (int x : v)
        EXPECT_EQ(x, expected++);
    EXPECT_EQ(v[42], 42);
    v.erase(0);
    EXPECT_EQ(v.front(), 1);
    EXPECT_EQ(v.back(), 99);
    v.clear();
    EXPECT_TRUE(v.empty());
}

TEST(Vector, StringVectorCopiesAndMoves)
{
    StringVector names;
    names.push_back(StringBase<>(L"alpha"));
    names.push_back(StringBase<>(L"beta"));
    // The argument refers into the vector's own buffer. When growth replaces that buffer, the
    // element must be copied before the old one is released.
    for (int i = 0; i < 10; ++i)
        names.push_back(names[0]);  // an element of itself, across growth
    ASSERT_EQ(names.size(), 12u);
    EXPECT_TRUE(names[11].equalsExact(L"alpha"));
    EXPECT_TRUE(names[1].equalsExact(L"beta"));

    StringVector copy(names);
    // Changing the copy must not reach the strings in names.
    copy[0].assign(L"changed");
    EXPECT_TRUE(names[0].equalsExact(L"alpha"));

    StringVector moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(moved[0].equalsExact(L"changed"));
    names = moved;
    EXPECT_EQ(names.size(), 12u);
    EXPECT_TRUE(names[0].equalsExact(L"changed"));
}
