/*
 * Checks a tokenizer that walks a text once, splitting at runs of delimiter characters and writing
 * tokens into an mstring_t. next, next_fit and rest all advance the same position, and has_more
 * tells whether anything is left. A token cut by a small target is still consumed, so callers
 * cannot retry it.
 */
#include "zlcore/strings/string_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zlcore/strings/mstring.h"

namespace zarel {
namespace {

std::vector<std::string> all_tokens(const char* text, const char* delimiters)
{
    string_tokenizer_t tokenizer(text, delimiters);
    std::vector<std::string> tokens;
    string_dyn_t token;
    while (tokenizer.has_more()) {
        // has_more must promise a token, even when only delimiters are left; otherwise ";;a;;b;"
        // would fail here after "b".
        EXPECT_TRUE(tokenizer.next(&token));
        tokens.emplace_back(token.c_str());
    }
    EXPECT_FALSE(tokenizer.next(&token));
    return tokens;
}

TEST(string_tokenizer, splits_at_runs_of_delimiters)
{
    struct split_case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    };
    // Runs of delimiters never produce empty tokens, and each character of the delimiter text
    // splits by itself. Null delimiters leave the text as one token.
    const split_case cases[] = {
        {";;a;;b;", ";", {"a", "b"}},
        {"abc", ";", {"abc"}},
        {";;;", ";", {}},
        {"", ";", {}},
        {nullptr, ";", {}},
        {"a b,c", " ,", {"a", "b", "c"}},
        {"abc", nullptr, {"abc"}},
        {"one two", " ", {"one", "two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(all_tokens(c.text, c.delimiters), c.tokens);
    }
}

TEST(string_tokenizer, delimiters_only_has_nothing_from_the_start)
{
    string_tokenizer_t tokenizer(";;;", ";");
    EXPECT_FALSE(tokenizer.has_more());
    EXPECT_FALSE(tokenizer.next(nullptr));
    EXPECT_FALSE(tokenizer.rest(nullptr));
}

TEST(string_tokenizer, next_without_target_skips_a_token)
{
    string_tokenizer_t tokenizer("a b c", " ");
    EXPECT_TRUE(tokenizer.next(nullptr));
    string_dyn_t token;
    EXPECT_TRUE(tokenizer.next(&token));
    EXPECT_STREQ(token.c_str(), "b");
}

TEST(string_tokenizer, rest_takes_the_remainder_and_ends)
{
    string_tokenizer_t tokenizer("a b c", " ");
    string_dyn_t token;
    ASSERT_TRUE(tokenizer.next(&token));
    EXPECT_STREQ(token.c_str(), "a");
    // rest starts at the next token and keeps the delimiters inside the remainder, hence "b c"
    // with its space.
    EXPECT_TRUE(tokenizer.rest(&token));
    EXPECT_STREQ(token.c_str(), "b c");
    EXPECT_FALSE(tokenizer.has_more());
    EXPECT_FALSE(tokenizer.rest(&token));
    EXPECT_FALSE(tokenizer.next(&token));
    // Calls made after the end leave the target as it was.
    EXPECT_STREQ(token.c_str(), "b c");
}

TEST(string_tokenizer, cut_tokens_count_for_next_but_not_for_next_fit)
{
    // Three bytes hold two characters and the terminator, so "ab" fits and "long" is cut to "lo".
    string_local_t<3> target;
    string_tokenizer_t a("long;ab;xyzw", ";");
    EXPECT_TRUE(a.next(&target));
    EXPECT_STREQ(target.c_str(), "lo");
    EXPECT_TRUE(a.next_fit(&target));
    EXPECT_STREQ(target.c_str(), "ab");
    // False here means cut, not finished: the target holds "xy" and the token is used up.
    EXPECT_FALSE(a.next_fit(&target));  // last token, running to the end
    EXPECT_STREQ(target.c_str(), "xy");
    EXPECT_FALSE(a.has_more());

    string_tokenizer_t b("x remainder", " ");
    EXPECT_TRUE(b.next_fit(&target));
    EXPECT_FALSE(b.rest(&target));
    EXPECT_STREQ(target.c_str(), "re");
    EXPECT_FALSE(b.has_more());
}

}  // namespace
}  // namespace zarel
