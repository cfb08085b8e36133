/*
 * Exercises a record of a code and an optional message: its start state, setting success or
 * failure, copying, and the mapping of codes that would not read as failures. One table of given
 * and stored codes drives the mapping tests. Its negative rows go through SetFailure in every
 * build, its other rows only where NDEBUG is defined, because elsewhere that call ends the
 * process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <sstream>

#include "qv/vks/Status.h"

using namespace qv::vks;

namespace {

constexpr uint32_t kFail = 0x80004005u;  // E_FAIL

// For example, 42 given must come out as 0x80004005 stored, while 0x8ABC7007 comes out as itself.
struct FailureCase {
    uint32_t given;
    uint32_t stored;
};

// Negative codes are kept; 0 and positive codes, which would read as success, become E_FAIL.
const FailureCase kFailureCases[] = {
    {0x8ABC7007u, 0x8ABC7007u},
    {0x80004005u, 0x80004005u},
    {0x80000000u, 0x80000000u},
    {0xFFFFFFFFu, 0xFFFFFFFFu},
    {0u, kFail},
    {1u, kFail},
    {2u, kFail},
    {42u, kFail},
    {0x7FFFFFFFu, kFail},
};

std::string Hex(uint32_t code)
{
    std::ostringstream out;
    out << "code 0x" << std::hex << code;
    return out.str();
}

// Splits the table by the sign bit: 0x7FFFFFFF casts to a positive int32_t, 0x80000000 to the
// lowest negative one.
bool NonNegative(uint32_t code) { return static_cast<int32_t>(code) >= 0; }

// SetFailure with both overloads, on a record that held a message before.
void ExpectStoredAsFailure(const FailureCase& c)
{
    Status plain;
    plain.SetFailure(0x8ABC700Au, L"earlier");
    plain.SetFailure(c.given);
    EXPECT_TRUE(plain.Failed());
    EXPECT_EQ(static_cast<uint32_t>(plain.Code()), c.stored);
    EXPECT_EQ(plain.Message(), nullptr);

    Status withText;
    withText.SetFailure(c.given, L"why");
    EXPECT_TRUE(withText.Failed());
    EXPECT_EQ(static_cast<uint32_t>(withText.Code()), c.stored);
    // A fatal failure returns from this helper only, so the null pointer is not dereferenced below
    // and the caller's loop goes on to the next row.
    ASSERT_NE(withText.Message(), nullptr);
    EXPECT_TRUE(withText.Message()->equalsExact(L"why"));
}

}  // namespace

TEST(Status, SuccessFailureAndMessage)
{
    Status s;
    EXPECT_EQ(s.Code(), 0);
    EXPECT_TRUE(s.Succeeded());
    EXPECT_EQ(s.Message(), nullptr);

    s.SetFailure(0x8ABC7007u, L"bad offset");
    EXPECT_TRUE(s.Failed());
    EXPECT_EQ(static_cast<uint32_t>(s.Code()), 0x8ABC7007u);
    ASSERT_NE(s.Message(), nullptr);
    EXPECT_TRUE(s.Message()->equalsExact(L"bad offset"));

    s.SetFailure(0x80004005u);  // frees the earlier message
    EXPECT_EQ(s.Message(), nullptr);
    EXPECT_TRUE(s.Failed());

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
    // Clearing the source before c is read shows that c owns its message; a shared one would be
    // gone or freed by now.
    a.SetSuccess();
    ASSERT_NE(c.Message(), nullptr);
    EXPECT_TRUE(c.Message()->equalsExact(L"gone"));

    c = a;  // an absent source message frees the target's
    EXPECT_EQ(c.Message(), nullptr);
    EXPECT_EQ(c.Code(), 0);
    c = c;
    EXPECT_EQ(c.Code(), 0);
}

TEST(Status, FailureCodeKeepsNegativeCodesAndMapsTheRestToEFail)
{
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(Hex(c.given));
        EXPECT_EQ(Status::FailureCode(c.given), c.stored);
        // Rows that would trap in a Debug build stop at the static mapping, which lets this test
        // run in both builds.
        if (!NonNegative(c.given))
            ExpectStoredAsFailure(c);
    }
}

// In Debug builds the same calls stop at the debug assertion (the death test below).
TEST(Status, SetFailureWithANonNegativeCodeStillFails)
{
#if !defined(NDEBUG)
    GTEST_SKIP() << "Debug build: SetFailure with a non-negative code traps at its debug assertion";
#endif
    for (const FailureCase& c : kFailureCases) {
        if (!NonNegative(c.given))
            continue;
        SCOPED_TRACE(Hex(c.given));
        ExpectStoredAsFailure(c);
    }
}

TEST(StatusDeathTest, SetFailureWithANonNegativeCodeTrapsInDebugBuilds)
{
#if defined(NDEBUG)
    GTEST_SKIP() << "release build: the debug assertion is compiled out";
#endif
    // The statement runs in a child process whose error output is matched against the pattern, so
    // the trap does not end the test run.
    EXPECT_DEATH(Status().SetFailure(0u), "debug assertion failed: .*Status");
    EXPECT_DEATH(Status().SetFailure(42u, L"why"), "debug assertion failed");
}
