/*
 * Checks how Status pairs a numeric code with an optional message that it owns. Setting a new
 * state replaces both parts, so a message does not outlive the failure it was given with. Copying
 * and assigning duplicate the message, which leaves source and target independent.
 */
#include <gtest/gtest.h>

#include "qv/vks/Status.h"

using namespace qv::vks;

TEST(Status, SuccessFailureAndMessage)
{
    Status s;
    EXPECT_EQ(s.Code(), 0);
    EXPECT_TRUE(s.Succeeded());
    EXPECT_EQ(s.Message(), nullptr);

    s.SetFailure(0x8ABC7007u, L"bad offset");
    EXPECT_TRUE(s.Failed());
    // The code is read back as a signed int; the top bit of 0x8ABC7007 makes it negative, which is
    // what Failed reports.
    EXPECT_EQ(static_cast<uint32_t>(s.Code()), 0x8ABC7007u);
    ASSERT_NE(s.Message(), nullptr);
    EXPECT_TRUE(s.Message()->equalsExact(L"bad offset"));

    s.SetFailure(0x80004005u);  // frees the earlier message
    EXPECT_EQ(s.Message(), nullptr);
    EXPECT_TRUE(s.Failed());

    s.SetFailure(42u, L"positive codes are not failures");
    EXPECT_FALSE(s.Failed());
    s.SetSuccess();
    EXPECT_EQ(s.Code(), 0);
    EXPECT_EQ(s.Message(), nullptr);
}

TEST(Status, CopiesAreDeep)
{
    Status a;
    a.SetFailure(0x8ABC700Au, L"gone");
    Status b(a);
    ASSERT_NE(b.Message(), nullptr);
    EXPECT_NE(b.Message(), a.Message());
    EXPECT_TRUE(b.Message()->equalsExact(L"gone"));
    EXPECT_EQ(b.Code(), a.Code());

    Status c;
    c = a;
    // Clearing the source first shows that c holds its own text.
    a.SetSuccess();
    ASSERT_NE(c.Message(), nullptr);
    EXPECT_TRUE(c.Message()->equalsExact(L"gone"));

    c = a;  // an absent source message frees the target's
    EXPECT_EQ(c.Message(), nullptr);
    EXPECT_EQ(c.Code(), 0);
    c = c;
    EXPECT_EQ(c.Code(), 0);
}
