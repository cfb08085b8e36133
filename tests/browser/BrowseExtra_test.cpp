// Extra-parameter strings: building them and reading values back.
#include "browser/BrowseExtra.h"

#include <gtest/gtest.h>

namespace {

using skbrow::AppendBrowseExtraInt;
using skbrow::GetBrowseExtraInt;

// Checks strings of name=value pairs joined by commas, in both directions: appending a number to
// the caller's buffer, and finding a number by its name. Appending builds on the text already in
// the buffer, so the buffer must start as a terminated string. Both functions return false on null
// arguments and then leave the caller's data as it was.
TEST(BrowseExtra, AppendBuildsPairs)
{
    wchar_t buffer[64] = L"";
    ASSERT_TRUE(AppendBrowseExtraInt(L"0", 7, buffer));
    EXPECT_STREQ(buffer, L"0=7");
    ASSERT_TRUE(AppendBrowseExtraInt(L"y", 2000, buffer));
    EXPECT_STREQ(buffer, L"0=7,y=2000");
    ASSERT_TRUE(AppendBrowseExtraInt(L"max", 4294967295u, buffer));
    EXPECT_STREQ(buffer, L"0=7,y=2000,max=4294967295");
    EXPECT_FALSE(AppendBrowseExtraInt(nullptr, 1, buffer));
    EXPECT_FALSE(AppendBrowseExtraInt(L"a", 1, nullptr));
    EXPECT_STREQ(buffer, L"0=7,y=2000,max=4294967295");
}

TEST(BrowseExtra, GetFindsTheFirstMatchingPair)
{
    // The first pair with a matching name decides, even when its value is empty: "x=,x=5" finds
    // nothing. Digits are read up to the first other character, so "12ab" gives 12, and -1 wraps
    // around to 4294967295.
    const struct {
        const wchar_t* name;
        const wchar_t* extra;
        bool found;
        std::uint32_t value;
    } cases[] = {
        {L"Y", L"0=7,y=2000", true, 2000},  // case ignored
        {L"0", L"0=7,y=2000", true, 7},
        {L"yy", L"0=7,y=2000", false, 0},  // whole length
        {L"1", L"0=7", false, 0},
        {L"0", L"0=7,0=9", true, 7},  // first wins
        {L"x", L"x=", false, 0},      // empty value
        {L"x", L"x=,x=5", false, 0},
        {L"x", L"x=12ab", true, 12},
        {L"x", L"x=-1", true, 4294967295u},
        {L"x", L"x= 42", true, 42},
        {L"x", L"x=abc", true, 0},  // no digits
        {L"x", L"", false, 0},
        {L"x", L"junk", false, 0},  // no "=" at all
        {L"b", L"a=1,trailing", false, 0},
        {L"x", L"x=4294967296", false, 0},  // does not fit in 32 bits
        {L"", L"=5", true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name).c_str() << " in " << std::wstring(c.extra).c_str());
        // A marker no case expects, so a failed lookup that still wrote to the output would show.
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(GetBrowseExtraInt(c.name, &value, c.extra), c.found);
        EXPECT_EQ(value, c.found ? c.value : 0xDEADBEEF);
    }
    std::uint32_t value = 1;
    EXPECT_FALSE(GetBrowseExtraInt(nullptr, &value, L"a=1"));
    EXPECT_FALSE(GetBrowseExtraInt(L"a", &value, nullptr));
    EXPECT_EQ(value, 1u);
}

}  // namespace
