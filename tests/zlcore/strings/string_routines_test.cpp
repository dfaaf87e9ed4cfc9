/*
 * Checks free functions on plain C strings: prefix, suffix and equality tests, float parsing,
 * trimming and bounded formatting, plus setting a cvar from an int. Null input is accepted by the
 * functions tried with it here, and failed parses leave their output alone.
 */
#include "zlcore/strings/string_routines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "system/cvar.h"

namespace zarel {
namespace {

TEST(string_routines, prefix_suffix_and_equality)
{
    struct case_t {
        const char* a;
        const char* b;
        bool starts;  // string_starts_with(a, b): a is the prefix
        bool ends;    // string_ends_with(b, a): a is the suffix
    };
    // Matching is case-sensitive. A null prefix or suffix counts as an empty one and so matches,
    // while a null text does not match "abc".
    const case_t cases[] = {
        {"", "anything", true, true},
        {"", "", true, true},
        {nullptr, "abc", true, true},
        {"ab", "abc", true, false},
        {".tobj", "a.tobj", false, true},
        {".tobj", "a.TOBJ", false, false},
        {".tobj", "obj", false, false},
        {"abc", "ab", false, false},
        {"abc", "abc", true, true},
        {"abc", nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(string_starts_with(c.a, c.b), c.starts);
        EXPECT_EQ(string_ends_with(c.b, c.a), c.ends);
    }
    EXPECT_TRUE(cstr_equal("abc", "abc"));
    EXPECT_FALSE(cstr_equal("abc", "ABC"));
    EXPECT_FALSE(cstr_equal("abc", "abcd"));
    EXPECT_TRUE(cstr_equal(nullptr, ""));
}

TEST(string_routines, parse_float_forms)
{
    struct good_t {
        const char* text;
        float value;
    };
    // After '&' come the hex digits of the float's bits, high byte first; after '$' the same bytes
    // in reverse order. 3FC00000 is 1.5, so "$0000C03F" gives 1.5 too.
    const good_t good[] = {
        {"1.5", 1.5f},       {"1.5f", 1.5f},  {"&3FC00000", 1.5f}, {"$0000C03F", 1.5f},
        {"&3fc00000", 1.5f}, {"-2", -2.0f},   {"1e3", 1000.0f},    {"&BF800000", -1.0f},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.text);
        float out = 0.0f;
        EXPECT_TRUE(parse_float(g.text, out));
        EXPECT_EQ(out, g.value);
    }
    // Only one trailing 'f' is accepted, and it needs a number before it. "& 1" and "&-1" matter
    // because strtoul would skip the space and take the sign; "&1FFFFFFFF" has more than 32 bits.
    const char* bad[] = {"1.5ff", "1.5x", "&3FC0000G", "$3FC0000G", "", "f", "&", "$", "& 1", "&-1", "&1FFFFFFFF",
                         nullptr};
    for (const char* b : bad) {
        SCOPED_TRACE(b ? b : "(null)");
        float out = 7.0f;
        EXPECT_FALSE(parse_float(b, out));
        EXPECT_EQ(out, 7.0f);  // untouched on failure
    }
}

TEST(string_routines, trim_trailing_whitespace_stops_at_other_characters)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"abc \t\r\n", "abc"}, {" a b ", " a b"}, {" \t", ""}, {"", ""}, {"x\n y", "x\n y"}};
    for (const auto& c : cases) {
        // Trimming writes into the text, so each literal is copied to a writable buffer first.
        char buffer[16];
        std::strcpy(buffer, c.in);
        trim_trailing_whitespace(buffer);
        EXPECT_STREQ(buffer, c.out);
    }
    trim_trailing_whitespace(nullptr);
}

TEST(string_routines, format_into_buffer_cuts_and_reports_the_full_length)
{
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    // The result is the uncut length, 9, as with snprintf, so a value not below the buffer size
    // tells the caller that text was lost.
    EXPECT_EQ(format_into_buffer(buffer, sizeof buffer, "%s-%d", "abc", 12345), 9);
    EXPECT_STREQ(buffer, "abc-123");
    EXPECT_EQ(format_into_buffer(buffer, sizeof buffer, "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
    // With size 0 not even a terminator is written, so the earlier "42" survives.
    EXPECT_EQ(format_into_buffer(buffer, 0, "%d", 1234), 4);
    EXPECT_STREQ(buffer, "42");
}

TEST(string_routines, cvar_set_int_sets_the_decimal_text)
{
    cvar_t variable = make_cvar("strings_test_int", "0", CVAR_INT, 0, 0);
    cvar_register(&variable, false);
    cvar_set_int(&variable, -1234567);
    EXPECT_STREQ(cvar_value_string(&variable), "-1234567");
    EXPECT_EQ(cvar_get_int(&variable), -1234567);
    // The cvar is a local variable, so it has to leave the registry before the function returns.
    cvar_unregister(&variable);
}

}  // namespace
}  // namespace zarel
