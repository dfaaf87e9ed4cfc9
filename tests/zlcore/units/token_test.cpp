/*
 * Checks token_t, which packs a name of up to twelve characters into a 64-bit number in base 38.
 * Digit 0 means no character, 1 to 10 stand for '0' to '9', 11 to 36 for letters of either case
 * and 37 for '_'. from_string refuses other texts without touching its output, and to_string turns
 * a value back into lower-case text. Values that no name produces, such as ones with the flag bit
 * or inner zero digits, are decoded as well.
 */
#include "zlcore/units/token.h"

#include <gtest/gtest.h>

#include <string>

namespace zarel {
namespace {

// 38 to the 12th is about 9.07e18 and still fits below 2^63, about 9.22e18; n = 13 would overflow.
constexpr uint64_t pow38(int n)
{
    uint64_t r = 1;
    for (int i = 0; i < n; ++i)
        r *= 38;
    return r;
}

std::string decode(uint64_t value)
{
    char text[token_t::text_capacity];
    EXPECT_TRUE(token_t::to_string(token_t{value}, text));
    return text;
}

TEST(token, encodes_known_values_and_round_trips)
{
    struct encode_case {
        const char* text;
        uint64_t value;
        const char* decoded;
    };
    // Marks rows whose number is not compared, only round-tripped. It cannot clash with a real
    // value, since those lie below pow38(12).
    constexpr uint64_t unchecked = ~uint64_t(0);
    // The first character is the lowest digit: "abc" is 11 + 12 * 38 + 13 * 1444 = 19239.
    const encode_case cases[] = {
        {"", 0, ""},
        {"a", 11, "a"},
        {"abc", 11 + 12 * 38 + 13 * 38 * 38, "abc"},
        {"ABC", 19239, "abc"},
        {"_", 37, "_"},
        {"0", 1, "0"},
        {"9z", 10 + 36 * 38, "9z"},
        {"Road_01", unchecked, "road_01"},
        {"abcdefghijkl", unchecked, "abcdefghijkl"},
        {"____________", pow38(12) - 1, "____________"},
        {"zZ09_Aq", unchecked, "zz09_aq"},
    };
    for (const encode_case& c : cases) {
        SCOPED_TRACE(c.text);
        // A non-zero start shows that the empty text really stores 0.
        token_t token{12345};
        ASSERT_TRUE(token_t::from_string(c.text, token));
        EXPECT_TRUE(token_t::is_valid(c.text));
        if (c.value != unchecked) {
            EXPECT_EQ(token.value, c.value);
        }
        EXPECT_LT(token.value, pow38(12));
        EXPECT_EQ(decode(token.value), c.decoded);
        token_t again;
        ASSERT_TRUE(token_t::from_string(c.decoded, again));
        EXPECT_EQ(again, token);
    }
}

TEST(token, case_folds_to_one_value)
{
    token_t upper, lower, mixed;
    ASSERT_TRUE(token_t::from_string("ROAD_01", upper));
    ASSERT_TRUE(token_t::from_string("road_01", lower));
    ASSERT_TRUE(token_t::from_string("Road_01", mixed));
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(mixed, lower);
    for (char c = 'a'; c <= 'z'; ++c) {
        const char small[2] = {c, 0};
        const char big[2] = {char(c - 'a' + 'A'), 0};
        token_t a, b;
        ASSERT_TRUE(token_t::from_string(small, a));
        ASSERT_TRUE(token_t::from_string(big, b));
        EXPECT_EQ(a.value, uint64_t(11 + c - 'a'));
        EXPECT_EQ(a, b);
    }
}

TEST(token, refuses_characters_without_a_code_and_leaves_the_output)
{
    // Several of these sit right beside an accepted range: '/' before '0', '@' before 'A', '['
    // after 'Z', '`' before 'a' and '{' after 'z'. Bytes from 0x80 up are negative where char is
    // signed, which would break a table lookup indexed by plain char.
    const char* invalid[] = {"road.01", "a-b", "a b", " ", "caf\xC3\xA9", "\x80", "x\x7F", "a/b", "A@", "[", "`", "{"};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        token_t token{777};
        EXPECT_FALSE(token_t::from_string(text, token));
        EXPECT_EQ(token.value, 777u);
        EXPECT_FALSE(token_t::is_valid(text));
    }
    token_t token{5};
    EXPECT_FALSE(token_t::from_string(nullptr, token));
    EXPECT_EQ(token.value, 5u);
    EXPECT_FALSE(token_t::is_valid(nullptr));
}

TEST(token, holds_at_most_twelve_characters)
{
    token_t token{42};
    EXPECT_TRUE(token_t::is_valid("abcdefghijkl"));
    EXPECT_FALSE(token_t::is_valid("abcdefghijklm"));
    EXPECT_FALSE(token_t::from_string("abcdefghijklm", token));
    EXPECT_EQ(token.value, 42u);
    EXPECT_FALSE(token_t::from_string("abcdefghijklmnopqrstuvwxyz", token));
    // An invalid character beyond the limit is never reached: length alone refuses.
    EXPECT_FALSE(token_t::is_valid("aaaaaaaaaaaaa."));
}

TEST(token, decoding_ignores_the_flag_bit_and_stops_at_a_zero_digit)
{
    token_t road;
    ASSERT_TRUE(token_t::from_string("road_01", road));
    EXPECT_EQ(decode(road.value | token_t::flag_bit), "road_01");
    // The second digit is 0, so decoding ends after "a" and the 'b' in the third digit is dropped.
    EXPECT_EQ(decode(11 + 0 * 38 + 12 * 38 * 38), "a");
    EXPECT_EQ(decode(token_t::flag_bit), "");
}

TEST(token, decoding_refuses_a_target_too_short)
{
    token_t token;
    ASSERT_TRUE(token_t::from_string("abcdef", token));
    // Six characters need 7 bytes. On refusal the target becomes empty instead of holding a cut
    // name, which could pass for a different token.
    char small[4] = "xyz";
    EXPECT_FALSE(token_t::to_string(token, small, sizeof small));
    EXPECT_STREQ(small, "");
    char exact[7];
    EXPECT_TRUE(token_t::to_string(token, exact, sizeof exact));
    EXPECT_STREQ(exact, "abcdef");
    char none[1] = {'q'};
    // With size 0 there is no room even for the terminator, so the byte stays untouched.
    EXPECT_FALSE(token_t::to_string(token, none, 0));
    EXPECT_EQ(none[0], 'q');
    // Below 2^63 a non-zero 13th digit forces a zero 12th one, so even invalid
    // values decode to at most twelve characters and fit the 13-byte buffer.
    char text[token_t::text_capacity];
    for (uint64_t value : {pow38(12), pow38(12) + 11, ~uint64_t(0), token_t::flag_bit - 1}) {
        EXPECT_TRUE(token_t::to_string(token_t{value}, text));
        EXPECT_LE(std::string(text).size(), 12u);
    }
    EXPECT_TRUE(token_t::to_string(token_t{pow38(12) + 11}, text));
    EXPECT_STREQ(text, "a");  // the zero digits in between end the text
}

TEST(token, compares_as_64_bit_values)
{
    token_t b, aa, a;
    ASSERT_TRUE(token_t::from_string("b", b));
    ASSERT_TRUE(token_t::from_string("aa", aa));
    ASSERT_TRUE(token_t::from_string("a", a));
    // By value "b" (12) comes before "aa" (429), unlike the texts.
    EXPECT_LT(b, aa);
    EXPECT_LT(a, b);
    EXPECT_NE(a, aa);
    EXPECT_EQ(token_t{11}, a);
    // Comparison keeps the flag bit while decoding drops it, so two tokens can differ and still
    // print the same name.
    EXPECT_NE(token_t{a.value | token_t::flag_bit}, a);
}

}  // namespace
}  // namespace zarel
