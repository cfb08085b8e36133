/*
 * Checks how Tokenizer splits text at any character of a delimiter set, and how Unquote strips
 * single quotes. A token is a start and a length within the tokenizer's text, and Text turns it
 * into a string. Tokens come either one by one from Next or all at once from Tokens, and a
 * constructor flag decides whether empty ones are kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/vks/Tokenizer.h"
#include "qv/vks/Unquote.h"

using namespace qv::vks;

TEST(Tokenizer, KeepsEmptyTokens)
{
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
        // Number of empty tokens that are neither first nor last: "::1" splits into "", "", "1"
        // and counts 1, while "." gives two outer empties and counts 0.
        uint32_t innerEmpty;
    };
    const Case cases[] = {
        {"10.0.0.1", ".", {"10", "0", "0", "1"}, 0},
        {"", ".", {""}, 0},
        {".", ".", {"", ""}, 0},
        {"a..b", ".", {"a", "", "b"}, 1},
        {"::1", ":", {"", "", "1"}, 1},
        {"fe80::", ":", {"fe80", "", ""}, 1},
        {"1::2::3", ":", {"1", "", "2", "", "3"}, 2},
        {"a,b;c", ",;", {"a", "b", "c"}, 0},
        {"abc", ":", {"abc"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tokenizer<NarrowString> tokenizer{NarrowString(c.text), NarrowString(c.delimiters)};
        // Starts at a value no case expects, so a count that is never written shows up.
        uint32_t innerEmpty = 99;
        const auto tokens = tokenizer.Tokens(&innerEmpty);
        std::vector<std::string> texts;
        for (const auto& t : tokens)
            texts.push_back(tokenizer.Text(t).c_str());
        EXPECT_EQ(texts, c.tokens);
        EXPECT_EQ(innerEmpty, c.innerEmpty);
    }
}

TEST(Tokenizer, StepsAndSkipsEmptyTokensOnRequest)
{
    Tokenizer<StringBase<>> tokenizer(StringBase<>(L"a::bc:"), StringBase<>(L":"), false);
    Tokenizer<StringBase<>>::Token t{};
    ASSERT_TRUE(tokenizer.Next(t));
    EXPECT_EQ(t.start, 0u);
    EXPECT_EQ(t.length, 1u);
    ASSERT_TRUE(tokenizer.Next(t));
    // "a::bc:" has its delimiters at 1, 2 and 5, so the second non-empty token starts at 3.
    EXPECT_EQ(t.start, 3u);
    EXPECT_EQ(t.length, 2u);
    EXPECT_FALSE(tokenizer.Next(t));
    // Asking again after the end keeps giving false.
    EXPECT_FALSE(tokenizer.Next(t));
    // Tokens returns the whole list although Next has already run to the end.
    EXPECT_EQ(tokenizer.Tokens().size(), 2u);
}

TEST(Unquote, Cases)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    };
    // Quotes count only if the text begins with one. Inside, a doubled quote stands for one quote,
    // and text after the closing quote is kept: 'ab''c'd becomes ab'cd. A missing closing quote is
    // accepted.
    const Case cases[] = {
        {L"", L""},
        {L"plain 'x'", L"plain 'x'"},
        {L"'it''s'", L"it's"},
        {L"'ab''c'd", L"ab'cd"},
        {L"'a b'", L"a b"},
        {L"''", L""},
        {L"''''", L"'"},
        {L"'open", L"open"},
        {L"'x'' ", L"x' "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowString(c.text).c_str());
        EXPECT_TRUE(Unquote(StringBase<>(c.text)).equalsExact(c.expected));
    }
}
