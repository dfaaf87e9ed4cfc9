/*
 * Feeds unit texts to the reader and checks the units, names, links and log messages that come
 * out. A case hands its text to read_text, or puts files into the test folder and reads one of
 * them; the results are the context's roots, reached through root and root_count, and the log.
 * Attribute values are checked on every_type, while tracked units show references, ownership and,
 * through their alive count, leaks. Names outlive a single read and a taken name is refused, so
 * the units of one read must be let go before another uses the same names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "unit_text_fixture.h"
#include "ufs/cipher_stream.h"
#include "zlcore/units/unit_attr_access.h"
#include "zlcore/units/unit_text_scanner.h"

namespace zarel::test {
namespace {

using unit_reader = unit_text_fixture;

// Builds a whole file around the entries: the magic word, one unit named x and the closing
// brackets. The body goes in by its length, so a NUL byte inside it survives. Just five characters
// follow it, which puts its last value close to the end of the text; the number tests rely on
// that.
std::string one_block(const std::string& type, const std::string& body)
{
    return "KulNunit\n{\n" + type + " : x {\n" + body + "\n}\n}\n";
}

// A std::function lets rows with lambdas of different types share one table; check is called with
// the finished unit once the whole text has been read.
struct value_case {
    const char* entry;
    std::function<void(const every_type_u&)> check;
};

TEST_F(unit_reader, reads_every_value_form)
{
    // Some rows hide a rule. The escape \x00 adds no character, so z follows A directly. A plane
    // is scaled to a unit normal: (0, 0, 2) 4 gives normal 1 and d 4 / 2 = 2, while a zero normal
    // keeps its d of 4. A 64-bit integer that is too large stops at the limit, so
    // -99999999999999999999 gives INT64_MIN. An attribute set twice keeps the later value. A
    // leading array length adds no elements of its own: f_a: 2 followed by two elements counts 2.
    const value_case cases[] = {
        {"s: hello", [](const every_type_u& u) { EXPECT_STREQ(u.s.c_str(), "hello"); }},
        {"s: a.b_1", [](const every_type_u& u) { EXPECT_STREQ(u.s.c_str(), "a.b_1"); }},
        {"s: \"q\\\"b\\\\n\\n\\r\\x41\\x00z\"", [](const every_type_u& u) { EXPECT_STREQ(u.s.c_str(), "q\"b\\n\n\rAz"); }},
        {"s: \"line\nbreak\"", [](const every_type_u& u) { EXPECT_STREQ(u.s.c_str(), "line\nbreak"); }},
        {"s: \"\"", [](const every_type_u& u) { EXPECT_STREQ(u.s.c_str(), ""); }},
        {"tok: Road_12",
         [](const every_type_u& u) {
             // Tokens ignore case, so the lower-case text must give the same value as the
             // "Road_12" in the entry.
             token_t expected;
             token_t::from_string("road_12", expected);
             EXPECT_EQ(u.tok, expected);
         }},
        {"f: &3f800000", [](const every_type_u& u) { EXPECT_EQ(u.f, 1.0f); }},
        {"f: 1", [](const every_type_u& u) { EXPECT_EQ(u.f, 1.0f); }},
        {"f: 1.0f", [](const every_type_u& u) { EXPECT_EQ(u.f, 1.0f); }},
        {"f: .1e1", [](const every_type_u& u) { EXPECT_EQ(u.f, 1.0f); }},
        {"f: +1e0f", [](const every_type_u& u) { EXPECT_EQ(u.f, 1.0f); }},
        {"f: 2.", [](const every_type_u& u) { EXPECT_EQ(u.f, 2.0f); }},
        {"f: -2.5E-1", [](const every_type_u& u) { EXPECT_EQ(u.f, -0.25f); }},
        {"f: 0.1", [](const every_type_u& u) { EXPECT_EQ(u.f, float(0.1)); }},
        {"f: $", [](const every_type_u& u) { EXPECT_EQ(u.f, 0.0f); }},
        {"f: 1e400", [](const every_type_u& u) { EXPECT_TRUE(std::isinf(u.f)); }},
        {"v2: ( 1 , -2 )", [](const every_type_u& u) { EXPECT_EQ(u.v2.y, -2.0f); }},
        {"v3: (1, /* c */ 2, # note\n 3\n)", [](const every_type_u& u) { EXPECT_EQ(u.v3.z, 3.0f); }},
        {"v4: (1, 2, 3, &40800000)", [](const every_type_u& u) { EXPECT_EQ(u.v4.w, 4.0f); }},
        {"m: (1, 2, 3, 4) (5, 6, 7, 8) (9, 10, 11, 12) (13, 14, 15, 16)",
         [](const every_type_u& u) {
             // The text gives the matrix row by row, but m stores it column by column: the value
             // in row r, column c of the text lands in m[c * 4 + r]. So 2 (row 0, column 1) is
             // m[4], and 5 (row 1, column 0) is m[1].
             EXPECT_EQ(u.m.m[0], 1.0f);
             EXPECT_EQ(u.m.m[4], 2.0f);
             EXPECT_EQ(u.m.m[1], 5.0f);
             EXPECT_EQ(u.m.m[15], 16.0f);
         }},
        {"q: (0.5; 1, 2, 3)", [](const every_type_u& u) { EXPECT_EQ(u.q.w, 0.5f); EXPECT_EQ(u.q.z, 3.0f); }},
        {"p: (1, 2, 3) (0; 1, 0, 0)", [](const every_type_u& u) { EXPECT_EQ(u.p.position.z, 3.0f); EXPECT_EQ(u.p.orientation.x, 1.0f); }},
        {"ps: (1, 2, 3) 4 (1; 0, 0, 0)", [](const every_type_u& u) { EXPECT_EQ(u.ps.scale, 4.0f); }},
        {"pn: (1, 2, 3) (4, 5, 6) (1; 0, 0, 0)", [](const every_type_u& u) { EXPECT_EQ(u.pn.scale.z, 6.0f); }},
        {"pl: (0, 0, 2) 4", [](const every_type_u& u) { EXPECT_EQ(u.pl.normal.z, 1.0f); EXPECT_EQ(u.pl.d, 2.0f); }},
        {"pl: (0, 0, 0) 4", [](const every_type_u& u) { EXPECT_EQ(u.pl.normal.z, 0.0f); EXPECT_EQ(u.pl.d, 4.0f); }},
        {"sp: (1, 2, 3) 5", [](const every_type_u& u) { EXPECT_EQ(u.sp.radius, 5.0f); }},
        {"box: (1, 2, 3) (4, 5, 6)", [](const every_type_u& u) { EXPECT_EQ(u.box.maximum.x, 4.0f); }},
        {"i32: -0x80000000", [](const every_type_u& u) { EXPECT_EQ(u.i32, INT32_MIN); }},
        {"i32: +007", [](const every_type_u& u) { EXPECT_EQ(u.i32, 7); }},
        {"i32b: -12", [](const every_type_u& u) { EXPECT_EQ(u.i32b, -12); }},
        {"u32: nil", [](const every_type_u& u) { EXPECT_EQ(u.u32, UINT32_MAX); }},
        {"u32: NIL", [](const every_type_u& u) { EXPECT_EQ(u.u32, UINT32_MAX); }},
        {"u32: nilu", [](const every_type_u& u) { EXPECT_EQ(u.u32, UINT32_MAX); }},
        {"u32: 0X1f", [](const every_type_u& u) { EXPECT_EQ(u.u32, 31u); }},
        {"u32b: 4294967295", [](const every_type_u& u) { EXPECT_EQ(u.u32b, UINT32_MAX); }},
        {"i64: -99999999999999999999", [](const every_type_u& u) { EXPECT_EQ(u.i64, INT64_MIN); }},
        {"u64: nil", [](const every_type_u& u) { EXPECT_EQ(u.u64, UINT64_MAX); }},
        {"u64: 0xFFFFFFFFFFFFFFFE", [](const every_type_u& u) { EXPECT_EQ(u.u64, UINT64_MAX - 1); }},
        {"plain: 4294967295", [](const every_type_u& u) { EXPECT_EQ(u.plain, UINT32_MAX); }},
        {"b: yes", [](const every_type_u& u) { EXPECT_TRUE(u.b); }},
        {"b: TRUE", [](const every_type_u& u) { EXPECT_TRUE(u.b); }},
        {"b: 1", [](const every_type_u& u) { EXPECT_TRUE(u.b); }},
        {"b: true b: \"No\"", [](const every_type_u& u) { EXPECT_FALSE(u.b); }},
        {"surface: mud", [](const every_type_u& u) { EXPECT_EQ(u.surface, surface_t::mud); }},
        {"surface: \"gravel\"", [](const every_type_u& u) { EXPECT_EQ(u.surface, surface_t::gravel); }},
        {"surface: 5", [](const every_type_u& u) { EXPECT_EQ(u.surface, surface_t::mud); }},
        {"f_a: 2 f_a[0]: 1 f_a[ 1 ]: 2", [](const every_type_u& u) { EXPECT_EQ(u.f_a.count(), 2u); EXPECT_EQ(u.f_a[1], 2.0f); }},
        {"f_a[]: 1 f_a[ \t]: 2 f_a[2]: 3", [](const every_type_u& u) { EXPECT_EQ(u.f_a.count(), 3u); EXPECT_EQ(u.f_a[2], 3.0f); }},
        {"f_a: 0", [](const every_type_u& u) { EXPECT_EQ(u.f_a.count(), 0u); }},
        {"s_a[]: \"x y\" tok_a[]: a u32_a[]: nil surface_a[0]: gravel",
         [](const every_type_u& u) {
             // Entries need no line end between them, and the array index may be left out to
             // append: four arrays are filled from one line here.
             EXPECT_STREQ(u.s_a[0].c_str(), "x y");
             EXPECT_EQ(u.u32_a[0], UINT32_MAX);
             EXPECT_EQ(u.surface_a.at(0), surface_t::gravel);
         }},
        {"m_a[]: (1, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (7, 0, 0, 1)", [](const every_type_u& u) { EXPECT_EQ(u.m_a[0].m[3], 7.0f); }},
        {"own: null link: null", [](const every_type_u& u) { EXPECT_EQ(u.own.get(), nullptr); }},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A text that does not read ends the whole test, since root(0) would have no unit to give
        // to check.
        ASSERT_TRUE(read_text(one_block("every_type", c.entry))) << log_text();
        ASSERT_EQ(root_count(), 1u);
        // The cast holds because one_block wrote the type every_type and the count above is 1.
        c.check(*static_cast<every_type_u*>(root(0)));
    }
}

// The entry is an attribute entry, a run of blocks or a whole file, depending on the test that
// holds the table. The message may be a fragment, so a row can check just the part of the text
// that matters to it.
struct refused_case {
    const char* entry;
    const char* message;
};

// Every refusal fails the read, names its cause after the position lines and
// leaves no unit behind.
TEST_F(unit_reader, refuses_bad_values_with_their_message)
{
    // Several rows turn on where the scanner stops. In "f: 1f" the suffix needs a point or an
    // exponent, so 1 is the value, f is taken for the next attribute name, and '}' stands where
    // its ':' should be. A bare nil is all ones in 64 bits, which is why plain reports
    // 18446744073709551615, although u32 takes nil. 0xFFFFFFFF is not wrapped to -1 for a signed
    // attribute. Array elements must come without gaps: after f_a[0] the next index is 1, so 2 is
    // refused.
    const refused_case cases[] = {
        {"u32: -1", "Expecting unsigned value, found '-'"},
        {"u32: 0x100000000", "[unit] The requested value 4294967296 of the attribute 'u32' of unit 'x' (of type "
                             "'every_type') is out of the attribute domain."},
        {"i32: 0xFFFFFFFF", "is out of the attribute domain."},
        {"plain: nil", "The requested value 18446744073709551615 of the attribute 'plain'"},
        {"s: \"a\\tb\"", "Expecting string literal, found '\"'"},
        {"s: \"a\\x4\"", "Expecting string literal"},
        {"s: \"open", "Unexpected end of file."},
        {"f: 1f", "Expecting ':', found '}'"},
        {"f: x", "Expecting real number, found 'x'"},
        {"f: nan", "Expecting real number, found 'nan'"},
        {"f: INF", "Expecting real number, found 'INF'"},
        {"f: -inf", "Expecting real number, found '-'"},
        {"f: .e5", "Expecting real number, found '.e5'"},
        {"tok: \"much_too_long_token\"", "[unit] The requested value 'much_too_long_token' of the attribute 'tok'"},
        {"tok: \"a b\"", "[unit] The requested value 'a b' of the attribute 'tok'"},
        {"v3: (1, 2)", "Expecting 3D vector, found ')'"},
        {"q: (1, 0, 0, 0)", "Expecting quaternion, found ','"},
        {"b: maybe", "Expecting Boolean value, found 'maybe'"},
        {"surface: swamp", "[unit] The requested value 'swamp' is outside the domain of the attribute 'surface'"},
        {"surface: 3", "[unit] The requested value '3' is outside the domain of the attribute 'surface'"},
        {"surface: 0x100000000", "[unit] The requested value 4294967296 of the attribute 'surface' of unit 'x' (of "
                                 "type 'every_type') is too large."},
        {"tok: much_too_long_token", "[unit] The requested value 'much_too_long_token' of the attribute 'tok'"},
        {"f_a[1]: 1", "must be specified in order - trying to set the element 1 of array of size 0."},
        {"f_a[0]: 1 f_a[2]: 1", "trying to set the element 2 of array of size 1."},
        {"f_a[\n]: 1", "Expecting index, found ']'"},
        {"f_a: 0x100000000", "[unit] The requested length of the array attribute 'f_a' of unit 'x' (of type "
                             "'every_type') is too large."},
        {"nothing: 1", "[unit] The unit 'x' of type 'every_type' has no attribute named 'nothing'."},
        {"own: a.much_too_long_name", "[unit] The unit name 'a.much_too_long_name' is in wrong format."},
        {"@", "Expecting attribute name or closing bracket, found '@'"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A tracked unit before the bad block must go as well.
        const std::string text = "KulNunit\n{\ntracked : keep { n: 1 }\nevery_type : x {\n" + std::string(c.entry) +
                                 "\n}\n}\n";
        // The unit keep is complete and named by the time the bad entry is met, so the read has to
        // undo finished work, not just the block it was in.
        EXPECT_FALSE(read_text(text));
        EXPECT_TRUE(logged(c.message)) << log_text();
        EXPECT_TRUE(log->has_prefix("[unit] File '/data/t.kul'")) << log_text();
        EXPECT_EQ(root_count(), 0u);
        EXPECT_EQ(find_unit_by_name("keep"), nullptr);
        EXPECT_EQ(find_unit_by_name("x"), nullptr);
        // A refused unit's name is free at once, but its deletion waits for the deferred run, so
        // alive is checked after this call.
        run_deferred_unit_destruction();
        EXPECT_EQ(tracked_u::alive, 0);
    }
}

TEST_F(unit_reader, messages_start_with_the_position)
{
    EXPECT_FALSE(read_text("KulNunit {\r\n// one\r\n/* two\r\n*/ tracked : a {\r\n n: x }}"));
    // The indexing below needs at least two entries: the position comes first and the cause after
    // it.
    ASSERT_GE(log->messages.size(), 2u);
    EXPECT_EQ(log->messages[0].first, "[unit] File '/data/t.kul', line 5:");
    EXPECT_EQ(log->messages[0].second, LOG_ERROR);
    EXPECT_EQ(log->messages[1].first, "Expecting integral value, found 'x'");

    // At the end of the text the position names the file alone, without a line. The same indexes
    // hold the new messages, so the log starts afresh with each read_text.
    EXPECT_FALSE(read_text("KulNunit { tracked : a { n: 1"));
    EXPECT_EQ(log->messages[0].first, "[unit] File '/data/t.kul':");
    EXPECT_EQ(log->messages[1].first, "Unexpected end of file.");
}

TEST_F(unit_reader, lexical_edges)
{
    // No blank at all, and comments of every kind between tokens.
    EXPECT_TRUE(read_text("KulNunit{}"));
    EXPECT_EQ(root_count(), 0u);
    // Comments separate tokens as blanks do, so the entry reads as n: 2. The comment after the
    // last bracket is passed over without a message about trailing text.
    EXPECT_TRUE(read_text("KulNunit{#c\ntracked/*x*/:/*y*/a//z\n{n/**/:/**/2}}\n# end\n"));
    EXPECT_EQ(static_cast<tracked_u*>(root(0))->n, 2);
    // A "*/" behind a line comment inside a block comment does not end it.
    EXPECT_TRUE(read_text("KulNunit{/* // */ tracked : a { }\n*/}"));
    EXPECT_EQ(root_count(), 0u);
    // A last-line comment without a line end is no comment.
    EXPECT_FALSE(read_text("KulNunit{\n# no end"));
    EXPECT_TRUE(read_text("KulNunit{}\n# end\n"));
    // Type names with namespaces, quoted and nameless unit names.
    EXPECT_FALSE(read_text("KulNunit{ ui::window : a {} }"));
    // The scanner takes the name with its namespace as one token, so the refusal quotes it whole
    // instead of stopping at the first colon.
    EXPECT_TRUE(logged("[unit] The 'ui::window' is not a unit type name.")) << log_text();
    EXPECT_TRUE(read_text("KulNunit{ tracked : \"Quoted.Name\" {} tracked : .a1 {} }"));
    ASSERT_EQ(root_count(), 2u);
    EXPECT_EQ(find_unit_by_name("quoted.name"), root(0));
    // A leading dot marks a name for use inside the file: the block can be referred to, but the
    // unit is left without a registered name.
    EXPECT_TRUE(root(1)->is_nameless());
}

// Decimal reals read as the C library's double conversion rounded to a
// float, whether the short form or the full conversion reads them.
TEST_F(unit_reader, real_numbers_round_as_the_c_library_does)
{
    // Many of these sit at rounding borders. 16777217 is 2^24 + 1, halfway between two floats, and
    // goes to the even one, 16777216. Half the smallest denormal float is about 7.006e-46, so
    // 7e-46 gives zero and 7.1e-46 gives that denormal. 3.4028235e38 is still the largest float,
    // while 3.4028236e38 lies past the border and gives infinity.
    for (const char* text :
         {"0.1", "-0", "1e22", "1e23", "123456789012345", "1234567890123456", "9007199254740993", "0.000001",
          "3.4028235e38", "3.5e38", "1e-45", "2.5e-324", "0.30000001192092896", "16777217", "1.00000005960464477539",
          "7.038531e-26", "1e-22f", "000000000000000001.5",
          // Mantissas at and past 2^53 and past 64 bits, with and without a point.
          "9007199254740992", "9007199254740992.5", "18446744073709551615", "18446744073709551616",
          "3.14159265358979323846264338327950288", "0.10000000000000000555111512312578270211815834045",
          "1.000000000000000000000000000000000000000000000000000000000000000000000000000000001",
          // Exponents at the ends of the exact powers and far past them.
          "1e+22", "1e-22", "123456789e-22", "0.1e23", "4e22", "1E-23", "100000000000000000000000e-23", "-0e5",
          "-0.0", "0e400", "0.0000000000000000000000000000000000000000000000000000000000000000000000000001e60",
          // Denormal floats, the smallest normal one, and results that round to zero.
          "1.401298464324817e-45", "7e-46", "7.1e-46", "1.17549435e-38", "1.1754942e-38", "1e-46", "1e-400",
          // Past the float range (infinity after rounding) and past the double range.
          "1e39", "-1e39", "3.4028236e38", "1.7976931348623157e308", "1.8e308", "-1e400"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(read_text(one_block("every_type", std::string("f: ") + text))) << log_text();
        std::string plain(text);
        // The suffix belongs to the unit text format and is no part of a C number, so the
        // reference conversion gets the text without it.
        if (plain.back() == 'f')
            plain.pop_back();
        // Rounds twice, to double and then to float. That can differ in the last bit from a direct
        // conversion to float such as strtof, so the reader has to follow the same two steps.
        const float expected = float(std::strtod(plain.c_str(), nullptr));
        const float read = static_cast<every_type_u*>(root(0))->f;
        // Compares bits, because == would take -0 for 0 and let a lost sign pass.
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " " << expected;
        // The context holds the roots, so it has to go before the deferred run can delete them and
        // free the name x for the next round.
        context.reset();
        run_deferred_unit_destruction();
    }
}

// The forms the writer and the tools produce, and their neighbours, in one
// file: every one reads as the C library's double conversion rounded to a
// float, bit for bit.
TEST_F(unit_reader, generated_decimals_round_as_the_c_library_does)
{
    // A fixed start value makes the sequence the same from run to run, so a failing number can be
    // met again.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the upper 31 bits: in a generator that works modulo 2^64 the low bits repeat after
        // short periods, and next() % 5 would show it.
        return uint32_t(state >> 33);
    };
    std::vector<std::string> numbers;
    char text[64];
    for (int i = 0; i < 4000; ++i) {
        const uint32_t form = next() % 5;
        // A product of two 31-bit values over 1e9 runs from 0 to about 4.6e9, so the %g forms come
        // out both with and without an exponent.
        const double magnitude = double(next()) * double(next()) / 1e9;
        // Six digits, the nine that identify a float, the seventeen that identify a double, a
        // fixed-point form, and an integer with an exponent. In the last one the cast to int comes
        // before the subtraction, as an unsigned value below 60 would wrap; the exponents run from
        // -60 to 29.
        switch (form) {
        case 0: std::snprintf(text, sizeof text, "%g", magnitude); break;
        case 1: std::snprintf(text, sizeof text, "%.9g", -magnitude / 1e6); break;
        case 2: std::snprintf(text, sizeof text, "%.17g", magnitude * 1e-20); break;
        case 3: std::snprintf(text, sizeof text, "%u.%05u", next() % 100000, next() % 100000); break;
        default: std::snprintf(text, sizeof text, "%ue%d", next() % 100000000, int(next() % 90) - 60); break;
        }
        numbers.push_back(text);
    }
    std::string body;
    // All numbers go into one array of one unit, so the text is read once and a number's index in
    // the list is also its index in f_a.
    for (const std::string& n : numbers)
        body += "f_a[]: " + n + "\n";
    ASSERT_TRUE(read_text(one_block("every_type", body))) << log_text();
    const auto* unit = static_cast<every_type_u*>(root(0));
    // The counts must agree before the loop, which indexes f_a by the length of the list.
    ASSERT_EQ(unit->f_a.count(), numbers.size());
    for (uint32_t i = 0; i < numbers.size(); ++i) {
        const float expected = float(std::strtod(numbers[i].c_str(), nullptr));
        const float read = unit->f_a[i];
        ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << numbers[i];
    }
}

// Short plain decimals far from the end of the text take a quicker way than
// the same numbers at the end of the text: both must give the C library's
// bits. Unsigned numbers of up to 19 digits skip the saturation test, longer
// ones must still saturate.
TEST_F(unit_reader, numbers_read_alike_wherever_they_stand)
{
    // Digits, sign, point and suffix vary around the limits of a short form, as with 15 and 16
    // digits in a row. For the halfway pair, floats near 713551 are 0.0625 apart, so 713551.78125
    // lies midway between .75 and .8125 and goes to the even one, .75.
    const char* reals[] = {"0", "-0", "1.", "1.f", "1.5f", "1.5F", "-12.5", "0.125", "007", "-0.0", "123456789012345",
                           "1234567890123456", "12345678901234.5", "1234567890123.45", "0.000000000000001",
                           "0.0000000000000001", "999999999999999", "-999999999999999.", "16777217", "33554431.5",
                           "8388608.5", "0.1", "-0.30000001192092896", "1e5", "1.5e-3", "9007199254740993", "1.e3",
                           // Halfway between two floats: a quotient off by a bit rounds the other way.
                           "713551.78125", "-838476.15625"};
    for (const char* text : reals) {
        SCOPED_TRACE(text);
        // Puts 31 characters between the first copy of the number and the last entry, so the first
        // is read with plenty of text ahead of it.
        const std::string padding = "\n f_a[]: 0\n f_a[]: 0\n f_a[]: 0\n";
        // The same text is read twice in one file: as f_a[0] well before the end, and as f with
        // just the closing brackets after it.
        ASSERT_TRUE(read_text(one_block("every_type", std::string("f_a[]: ") + text + padding + "f: " + text)))
            << log_text();
        std::string plain(text);
        if (plain.back() == 'f' || plain.back() == 'F')
            plain.pop_back();
        const float expected = float(std::strtod(plain.c_str(), nullptr));
        const auto* unit = static_cast<every_type_u*>(root(0));
        // Each copy is held against the C library's value rather than against the other copy, so
        // an error common to both ways of reading would still show.
        EXPECT_EQ(std::memcmp(&unit->f_a[0], &expected, sizeof expected), 0) << unit->f_a[0] << " " << expected;
        EXPECT_EQ(std::memcmp(&unit->f, &expected, sizeof expected), 0) << unit->f << " " << expected;
        context.reset();
        run_deferred_unit_destruction();
    }
    // Length and value are separate matters here. Nineteen nines are below 2^64 and must come out
    // exactly. With 20 digits the value may or may not fit: 18446744073709551615 is the maximum
    // itself, and one more stays at the maximum. Leading zeros make a text long without making it
    // large, so 23 digits can still give 1.
    const struct {
        const char* text;
        uint64_t value;
    } unsigned_cases[] = {{"0", 0},
                          {"9999999999999999999", 9999999999999999999ull},
                          {"18446744073709551615", UINT64_MAX},
                          {"18446744073709551616", UINT64_MAX},
                          {"99999999999999999999", UINT64_MAX},
                          {"00000000000000000000001", 1},
                          {"0000000000000000000018446744073709551615", UINT64_MAX}};
    for (const auto& c : unsigned_cases) {
        SCOPED_TRACE(c.text);
        // The entry for b keeps the number away from the closing brackets, so it does not stand at
        // the end of the text.
        ASSERT_TRUE(read_text(one_block("every_type", std::string("u64_a[]: ") + c.text + "\n b: true")))
            << log_text();
        EXPECT_EQ(static_cast<every_type_u*>(root(0))->u64_a[0], c.value);
        context.reset();
        run_deferred_unit_destruction();
    }
}

// A class whose attribute repeats a parent's name: the entry is its own, as
// a search of the tables from the class up finds it, however often it comes.
class wide_lane_u : public lane_u {
    // The float declared below hides the one in lane_u, so an object has two members called width;
    // which one an entry sets is what the attribute test looks at.
    ZL_UNIT_CLASS(wide_lane_u, lane_u)

    float width = 0.0f;
};

}  // namespace

// Lists the class's own entry alone; label, also used below, is found in the parent's table.
// "wide_lane" is the type name that unit texts use.
ZL_UNIT_ATTRIBUTES(wide_lane_u, "wide_lane",
    ZL_ATTR(width))

namespace {

// The reader expects the entry after the last one (the writer's order) and
// the last one again (array elements); every other order, and names that
// only begin like the expected one, must find their attributes or fail.
TEST_F(unit_reader, attribute_names_are_found_in_any_order)
{
    // The type is declared in this test, so the bank has to learn it before a text can name it.
    register_unit_type(bank, &wide_lane_u::descriptor);
    // The checks take no argument and fetch root(0) themselves, because the rows read units of
    // different classes.
    const struct {
        const char* text;
        std::function<void()> check;
    } cases[] = {
        {"every_type : x { s: \"a\" s_a: 1 s_a[0]: b tok: t f: 1.5 f_a[]: 2 f_a[]: 3 v2: (1, 2) }",
         [&] {
             // Follows the writer's order, with a length before s_a[0] and f_a repeated, so the
             // guess of the next or the same entry is tried on arrays as well as on plain values.
             const auto* u = static_cast<every_type_u*>(root(0));
             EXPECT_STREQ(u->s.c_str(), "a");
             EXPECT_STREQ(u->s_a[0].c_str(), "b");
             EXPECT_EQ(u->f, 1.5f);
             ASSERT_EQ(u->f_a.count(), 2u);
             EXPECT_EQ(u->f_a[1], 3.0f);
             EXPECT_EQ(u->v2.y, 2.0f);
         }},
        {"every_type : x { v2: (1, 2) f_a[]: 2 f: 1.5 tok: t s_a[]: b s: \"a\" }",
         [&] {
             // Nearly the reverse order of the row above, so a guess at the following entry does
             // not help and the names have to be searched for.
             const auto* u = static_cast<every_type_u*>(root(0));
             EXPECT_STREQ(u->s.c_str(), "a");
             EXPECT_STREQ(u->s_a[0].c_str(), "b");
             EXPECT_EQ(u->f, 1.5f);
             EXPECT_EQ(u->f_a[0], 2.0f);
         }},
        // "f" where "f_a" is expected and the reverse; "b" before "b_a".
        {"every_type : x { f: 1 f_a[]: 2 f: 3 b_a[]: true b: true }",
         [&] {
             // f comes both before and after f_a: the later 3 must replace the 1, and the array
             // must not receive it.
             const auto* u = static_cast<every_type_u*>(root(0));
             EXPECT_EQ(u->f, 3.0f);
             EXPECT_EQ(u->f_a[0], 2.0f);
             EXPECT_TRUE(u->b);
             EXPECT_TRUE(u->b_a[0]);
         }},
        // Own entries run on into the parent's table, and back.
        {"toll_road : x { toll: 5 operator: \"o\" title: \"t\" heights[]: 1.5 speed_limit: 50 }",
         [&] {
             // toll is the class's own entry, operator and title come from further up, and the
             // last entry is found after the array heights.
             const auto* u = static_cast<toll_road_u*>(root(0));
             EXPECT_EQ(u->toll, 5u);
             EXPECT_STREQ(u->title.c_str(), "t");
             EXPECT_EQ(u->heights[0], 1.5f);
         }},
        {"wide_lane : x { width: 2 width: 3 label: \"l\" }",
         [&] {
             // The second width must find the class's own entry again, not go on to the parent's
             // entry of the same name.
             const auto* u = static_cast<wide_lane_u*>(root(0));
             EXPECT_EQ(u->width, 3.0f);
             // The member hidden in lane_u still has its 3.5, which proves that neither 2 nor 3
             // was written there.
             EXPECT_EQ(static_cast<const lane_u*>(u)->width, 3.5f);
             EXPECT_STREQ(u->label.c_str(), "l");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(read_text(std::string("KulNunit {\n") + c.text + "\n}\n")) << log_text();
        c.check();
        context.reset();
        run_deferred_unit_destruction();
    }
    // fx begins like f, and s_ab begins like s_a, the entry expected after s: a comparison that
    // stopped at the end of the known name would accept both. In the last row the text ends within
    // a name, where comparing further would run past the end.
    const refused_case refusals[] = {
        {"KulNunit { every_type : x { fx: 1 } }", "has no attribute named 'fx'"},
        {"KulNunit { every_type : x { s: \"a\" s_ab: 1 } }", "has no attribute named 's_ab'"},
        {"KulNunit { every_type : x { f", "Unexpected end of file."},
    };
    for (const refused_case& r : refusals) {
        SCOPED_TRACE(r.entry);
        EXPECT_FALSE(read_text(r.entry));
        EXPECT_TRUE(logged(r.message)) << log_text();
    }
}

// A raw NUL byte in a quoted string ends its value, as it ends a C text; the
// refusals of too long values name the value as far as it goes.
TEST_F(unit_reader, a_nul_byte_ends_a_string_value)
{
    // The NUL is appended as a character of its own, since a C string literal given to std::string
    // would end at it.
    std::string entry = "s: \"ab";
    entry += '\0';
    entry += "cd\" tok: \"x";
    entry += '\0';
    entry += "much_too_long_token\"";
    ASSERT_TRUE(read_text(one_block("every_type", entry))) << log_text();
    // The value of tok is "x", although the text between its quotes is far too long for a token:
    // the length is judged after the cut at the NUL byte.
    const auto* unit = static_cast<every_type_u*>(root(0));
    EXPECT_STREQ(unit->s.c_str(), "ab");
    token_t x;
    token_t::from_string("x", x);
    EXPECT_EQ(unit->tok, x);
}

TEST_F(unit_reader, only_the_exact_magic_opens_a_file)
{
    // The first eight bytes must match exactly, so a blank, another case or a byte order mark in
    // front is refused. Six bytes are too few to hold the mark, which gives a message of its own.
    // After a correct mark the next token has to be '{'; the round bracket fails there, with a
    // different message.
    const refused_case cases[] = {
        {"KulNun", "[unit] The file '/data/t.kul' does not contain serialised units. (reported size 6 < 8)"},
        {" KulNunit{}", "[unit] The file '/data/t.kul' does not contain serialised units - missing magic mark."},
        {"kulnunit{}", "missing magic mark."},
        {"\xEF\xBB\xBFKulNunit{}", "missing magic mark."},
        {"KulNunit(}", "[unit] The file '/data/t.kul' does not contain serialised units. (scan_open)"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_FALSE(read_text(c.entry));
        EXPECT_TRUE(logged(c.message)) << log_text();
    }
}

TEST_F(unit_reader, scrambled_files_read_as_their_text)
{
    // read_text is told nothing about the scrambling, so the reader has to recognise such a file
    // from its contents.
    EXPECT_TRUE(read_text(cipher_scramble("KulNunit{ tracked : a {} }", 77)));
    EXPECT_EQ(root_count(), 1u);
    EXPECT_TRUE(read_text(cipher_scramble("KulNunit{ tracked : b {} }", 0)));
    EXPECT_EQ(root_count(), 1u);
}

TEST_F(unit_reader, trailing_text_is_reported_and_forgiven)
{
    // The word after the closing bracket is reported, yet the result stays true and the unit is
    // kept: the file was complete before it.
    EXPECT_TRUE(read_text("KulNunit{ tracked : a {} } tracked"));
    EXPECT_EQ(root_count(), 1u);
    EXPECT_TRUE(logged("Expecting end of file, found 'tracked'")) << log_text();
}

TEST_F(unit_reader, references_bind_forward_and_backward_and_ownership_is_worked_out)
{
    // top names its four partners before their blocks appear, so the references have to wait for
    // the blocks; kid names top backward. Ownership decides the roots: kid, .n1 and k2 are taken
    // by top, which leaves top and later, in the order of the text.
    ASSERT_TRUE(read_text("KulNunit {\n"
                          "tracked : top { own: kid own_a[]: .n1 own_a[]: k2 link: later link_a[]: top }\n"
                          "tracked : kid { n: 1 link: top }\n"
                          "tracked : .n1 { n: 2 }\n"
                          "tracked : later { n: 3 }\n"
                          "tracked : k2 { n: 4 }\n"
                          "}\n"))
        << log_text();
    // later is no owned unit: it is a second root, after top.
    ASSERT_EQ(root_count(), 2u);
    auto* top = static_cast<tracked_u*>(root(0));
    auto* later = static_cast<tracked_u*>(root(1));
    EXPECT_EQ(later->n, 3);
    ASSERT_NE(top->own.get(), nullptr);
    EXPECT_EQ(top->own->n, 1);
    // The owned unit links back to its owner. A link does not own, so this ring is allowed, as is
    // top's link to itself below.
    EXPECT_EQ(top->own->link.get(), top);
    EXPECT_EQ(top->own_a.at(0)->n, 2);
    // ".n1" served to bind the reference inside the file and was not registered as the unit's
    // name.
    EXPECT_TRUE(top->own_a.at(0)->is_nameless());
    EXPECT_EQ(top->own_a.at(1)->n, 4);
    EXPECT_EQ(top->link.get(), later);
    EXPECT_EQ(top->link_a.at(0), top);
    // The units carry their blocks' names; no placeholder is left.
    EXPECT_EQ(find_unit_by_name("top"), top);
    EXPECT_EQ(find_unit_by_name("kid"), top->own.get());
    EXPECT_FALSE(top->is_proxy());
    EXPECT_EQ(top->loaded, 1);
    EXPECT_EQ(top->own->loaded, 1);
}

// The names go to their units through where each was last found; the name
// table grows many times during this read, so most of those places are
// stale by the time the names move, and every name must still land.
TEST_F(unit_reader, names_land_on_their_units_however_the_name_table_grew)
{
    // 600 units spread over seven directories, g0 to g6, by the remainder of their number: unit 8
    // is g1.u8.
    constexpr int count = 600;
    auto name_of = [](int i) { return "g" + std::to_string(i % 7) + ".u" + std::to_string(i); };
    std::string text = "KulNunit {\n";
    for (int i = 0; i < count; ++i) {
        // A unit between the two ends is named three times: by the link of the block before it, by
        // its own block, and by the link_a of the block after it. Forward and backward references
        // thus mix throughout the text.
        text += "tracked : " + name_of(i) + " { n: " + std::to_string(i);
        if (i + 1 < count)
            text += " link: " + name_of(i + 1);
        if (i > 0)
            text += " link_a[]: " + name_of(i - 1);
        text += " }\n";
    }
    ASSERT_TRUE(read_text(text + "}\n")) << log_text();
    // Links make no owner, so all 600 units are roots, and root i is the i-th block of the text.
    ASSERT_EQ(root_count(), uint32_t(count));
    for (int i = 0; i < count; ++i) {
        auto* unit = static_cast<tracked_u*>(root(uint32_t(i)));
        ASSERT_EQ(unit->n, i);
        ASSERT_EQ(find_unit_by_name(name_of(i).c_str()), unit) << name_of(i);
        // The last block has no link entry, so its pointer must still be null.
        EXPECT_EQ(unit->link.get(), i + 1 < count ? root(uint32_t(i + 1)) : nullptr) << i;
        if (i > 0)
            EXPECT_EQ(unit->link_a.at(0), root(uint32_t(i - 1))) << i;
    }
    // Empties the roots and leaves the context itself in place; the names must go with their
    // units, as the loop below checks.
    context->roots.clear();
    run_deferred_unit_destruction();
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(find_unit_by_name(name_of(i).c_str()), nullptr) << name_of(i);
}

TEST_F(unit_reader, a_link_may_name_a_unit_outside_the_file)
{
    owner_ptr_t<tracked_u> outside(make<tracked_u>());
    // The name is registered before the read and the unit is owned by the test, so it belongs to
    // no block of the text.
    ASSERT_TRUE(register_unit_name(true, "world.outside", outside->name_node));
    ASSERT_TRUE(read_text("KulNunit { tracked : a { link: world.outside } }")) << log_text();
    EXPECT_EQ(static_cast<tracked_u*>(root(0))->link.get(), outside.get());
    // An owner cannot take it, and a block cannot take its name.
    EXPECT_FALSE(read_text("KulNunit { tracked : a { own: world.outside } }"));
    EXPECT_TRUE(logged("[unit] The unit name 'world.outside', referenced in the attribute 'own' of unit 'a' (of type "
                       "'tracked') is already taken."))
        << log_text();
    EXPECT_FALSE(read_text("KulNunit { tracked : world.outside { } }"));
    EXPECT_TRUE(logged("[unit] The unit name 'world.outside' is already taken by an existing unit (of type "
                       "'tracked')."))
        << log_text();
    // Both failed reads clean up after themselves, and that must not touch a unit they did not
    // make.
    EXPECT_EQ(find_unit_by_name("world.outside"), outside.get());
}

TEST_F(unit_reader, reference_errors_destroy_everything)
{
    // The rows fall into groups: two owners for one unit, a name used twice, a reference without a
    // block, owners in a ring, a forward reference of the wrong class, a failing load hook, and a
    // type that texts may not use. A ring such as a owning b and b owning a would leave no root
    // from which the units could be let go.
    const refused_case cases[] = {
        {"tracked : a { own: c } tracked : b { own: c } tracked : c {}",
         "[unit] The unit 'c', referenced in the attribute 'own' of unit 'b' (of type 'tracked') is already owned by "
         "something else."},
        {"tracked : a { } every_type : a { }",
         "[unit] The unit name 'a' is already taken by an existing unit (of type 'tracked')."},
        {"tracked : a { link: ghost }",
         "[unit] The unit 'a' of type 'tracked' has dangling pointer (to 'ghost') in the attribute named 'link'."},
        // Only the bare word is no unit: quoted, "null" is a name.
        {"tracked : a { link: \"null\" }",
         "[unit] The unit 'a' of type 'tracked' has dangling pointer (to 'null') in the attribute named 'link'."},
        {"tracked : a { own_a[]: ghost }",
         "[unit] The unit 'a' of type 'tracked' has dangling pointer (to 'ghost') in the attribute named 'own_a'."},
        // Owners in a ring would own each other for ever.
        {"tracked : a { own: b } tracked : b { own: a }", "is owned through a ring of owner attributes."},
        {"tracked : a { own: a }", "is owned through a ring of owner attributes."},
        // A forward reference must still be of the attribute's class.
        {"tracked : a { own: b } every_type : b { }",
         "[unit] The requested value 'b' of the attribute 'own' of unit 'a' (of type 'tracked') is out of the "
         "attribute domain."},
        {"tracked : a { link: b } every_type : b { }", "of the attribute 'link' of unit 'a'"},
        {"tracked : a { } tracked : b { own: a fail_load: true }",
         "[unit] The unit 'b' of type 'tracked' failed in its post-load hook."},
        {"tracked : a { } unit_proxy : b { }", "[unit] The 'unit_proxy' is not a unit type name."},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_FALSE(read_text("KulNunit {\n" + std::string(c.entry) + "\n}\n"));
        EXPECT_TRUE(logged(c.message)) << log_text();
        // Both names must be free again, whichever block failed; a name left behind would get the
        // next row refused for the wrong reason.
        EXPECT_EQ(find_unit_by_name("a"), nullptr);
        EXPECT_EQ(find_unit_by_name("b"), nullptr);
        run_deferred_unit_destruction();
        EXPECT_EQ(tracked_u::alive, 0);
    }
    EXPECT_TRUE(read_text("KulNunit { tracked : a { link: ghost } }") == false);
    // The dangling name is also logged as a warning, beside the error that the table above checks
    // for.
    EXPECT_TRUE(log->has("[unit] The pointer to 'ghost' looks like dangling pointer.", LOG_WARNING)) << log_text();
}

TEST_F(unit_reader, includes_continue_the_token_stream)
{
    // The inner name is relative to the file that holds the directive: "entries.kul" is looked for
    // in inc, not in the folder of t.kul.
    put("inc/blocks.kul", "tracked : b { n: 2 }\n@include \"entries.kul\"\n");
    // The block of c is left open here. Its link and closing bracket come from t.kul, after both
    // included files have ended.
    put("inc/entries.kul", "tracked : c { n: 3\n");
    // Shows what a directive may look like: upper case, a CR LF end, a tab before the name, blanks
    // after it, and an absolute path. The tokens run through the files as if they were one text,
    // so " link: a }" in this file completes the unit c begun in entries.kul.
    put("t.kul", "KulNunit {\n"
                 "tracked : a { n: 1 }\n"
                 "@INCLUDE \"inc/blocks.kul\"\r\n"
                 " link: a }\n"
                 "@include\t\"/data/inc/last.kul\"  \n"
                 "}\n");
    // The file ends without a line end; the '}' that follows the directive in t.kul must still be
    // read as a token of its own.
    put("inc/last.kul", "tracked : d { n: 4 }");
    ASSERT_TRUE(read("t.kul")) << log_text();
    ASSERT_EQ(root_count(), 4u);
    // Roots follow the order of the joined text, a, b, c, d, so c has index 2 although its block
    // spans two files.
    auto* c = static_cast<tracked_u*>(root(2));
    EXPECT_EQ(c->n, 3);
    EXPECT_EQ(c->link.get(), root(0));
    EXPECT_EQ(static_cast<tracked_u*>(root(3))->n, 4);
}

TEST_F(unit_reader, include_errors_name_the_chain)
{
    put("inc/outer.kul", "tracked : b {\n\n@include \"inner.kul\"\n}\n");
    put("inc/inner.kul", "n: 1\nn: x\n");
    EXPECT_FALSE(read_text("KulNunit {\n@include \"inc/outer.kul\"\n}\n"));
    // Four messages are expected at least: three for the chain of files, innermost first, and then
    // the cause.
    ASSERT_GE(log->messages.size(), 4u) << log_text();
    EXPECT_EQ(log->messages[0].first, "[unit] File '/data/inc/inner.kul', line 2:");
    EXPECT_EQ(log->messages[1].first, "Included at '/data/inc/outer.kul', line 3:");
    EXPECT_EQ(log->messages[2].first, "Included at '/data/t.kul', line 2:");
    EXPECT_EQ(log->messages[3].first, "Expecting integral value, found 'x'");

    EXPECT_FALSE(read_text("KulNunit {\n@include \"none.kul\"\n}\n"));
    // A file that cannot be opened fails the read, unlike a malformed directive, which is reported
    // and skipped.
    EXPECT_TRUE(logged("Failed to open the file '/data/none.kul'.")) << log_text();

    // Only the first characters of a line make a directive.
    EXPECT_FALSE(read_text("KulNunit {\n @include \"inc/inner.kul\"\n}\n"));
    EXPECT_TRUE(logged("Expecting unit type name or closing bracket, found '@'")) << log_text();

    // A malformed directive is reported and skipped.
    EXPECT_TRUE(read_text("KulNunit {\n@include \"a.kul\" x\n}\n"));
    EXPECT_TRUE(logged("Expecting include file name, found 'x'")) << log_text();
}

TEST_F(unit_reader, include_cycles_are_errors)
{
    // The file is entered once from the main text; the second entry, from inside itself, is the
    // one refused.
    put("self.kul", "@include \"self.kul\"\n");
    EXPECT_FALSE(read_text("KulNunit {\ntracked : a {}\n@include \"self.kul\"\n}\n"));
    EXPECT_TRUE(logged("[unit] Include cycle: the file '/data/self.kul' is already being read.")) << log_text();
    EXPECT_TRUE(log->has("[unit] File '/data/self.kul', line 2:", LOG_ERROR)) << log_text();

    // The same file under ever longer paths: the depth limit ends it.
    put("a.kul", "@include \"./a.kul\"\n");
    EXPECT_FALSE(read_text("KulNunit {\n@include \"a.kul\"\n}\n"));
    // The paths grow as /data/a.kul, /data/./a.kul, /data/././a.kul. As texts they differ, so the
    // search for a file already being read does not match and the depth limit is what stops them.
    EXPECT_TRUE(logged("[unit] Includes nested deeper than 32 files")) << log_text();
    run_deferred_unit_destruction();
    EXPECT_EQ(tracked_u::alive, 0);
}

// Layouts of included files: each case writes its files below "lay/" and
// reads its main text; a refused layout names its reason.
TEST_F(unit_reader, include_layouts)
{
    // A row carries its own small folder of files. roots is looked at when ok is true, and a null
    // message means there is no log text to look for.
    struct layout_case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string main;
        bool ok;
        uint32_t roots;
        const char* message;
    };
    std::vector<std::pair<std::string, std::string>> doubling, chain;
    // Each file includes the next twice: 2^17 opens without a budget.
    for (int i = 0; i < 17; ++i) {
        // Two directives for the same next file: a file already read may come again, as long as it
        // is not still open. The 18 files are nested less than 32 deep, so it is the budget of
        // opened files that stops this layout.
        const std::string next = "@include \"f" + std::to_string(i + 1) + ".kul\"\n";
        doubling.push_back({"lay/f" + std::to_string(i) + ".kul", next + next});
    }
    doubling.push_back({"lay/f17.kul", "# leaf\n"});
    // A plain chain of 41 files. With the main file counted, c30 is the 32nd file open at once, so
    // c31 is the first one refused, as the depth row expects.
    for (int i = 0; i < 40; ++i)
        chain.push_back({"lay/c" + std::to_string(i) + ".kul", "@include \"c" + std::to_string(i + 1) + ".kul\"\n"});
    chain.push_back({"lay/c40.kul", "tracked : deep {}\n"});
    const layout_case cases[] = {
        {"consecutive",
         {{"lay/a.kul", "tracked : a {}\n"}, {"lay/b.kul", "tracked : b {}"}, {"lay/c.kul", "tracked : c {}\n"}},
         "KulNunit {\n@include \"lay/a.kul\"\n@include \"lay/b.kul\"\r\n@include \"lay/c.kul\"\n}\n", true, 3, nullptr},
        {"consecutive inside an included file",
         {{"lay/two.kul", "@include \"a.kul\"\n@include \"b.kul\"\n"},
          {"lay/a.kul", "tracked : a {}\n"},
          {"lay/b.kul", "tracked : b {}\n"},
          {"lay/c.kul", "tracked : c {}\n"}},
         "KulNunit {\n@include \"lay/two.kul\"\n@include \"lay/c.kul\"\n}\n", true, 3, nullptr},
        {"after a comment line",
         {{"lay/a.kul", "tracked : a {}\n"}},
         "KulNunit {\n# note\n@include \"lay/a.kul\"\n}\n", true, 1, nullptr},
        {"fan-out", doubling, "KulNunit {\n@include \"lay/f0.kul\"\n}\n", false, 0,
         "[unit] The includes of '/data/t.kul' exceed 4096 files or 268435456 bytes"},
        {"cycle",
         {{"lay/x.kul", "@include \"y.kul\"\n"}, {"lay/y.kul", "@include \"x.kul\"\n"}},
         "KulNunit {\n@include \"lay/x.kul\"\n}\n", false, 0,
         "[unit] Include cycle: the file '/data/lay/x.kul' is already being read."},
        {"depth", chain, "KulNunit {\n@include \"lay/c0.kul\"\n}\n", false, 0,
         "[unit] Includes nested deeper than 32 files: '/data/lay/c31.kul'."},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a file left by an earlier row, such as lay/a.kul, could answer an include
        // of a later one.
        std::filesystem::remove_all(folder / "lay");
        for (const auto& [name, text] : c.files)
            put(name, text);
        // Checks the result without stopping, so the log and the clean-up are still looked at for
        // a row that went wrong.
        EXPECT_EQ(read_text(c.main), c.ok) << log_text();
        if (c.ok) {
            EXPECT_EQ(root_count(), c.roots);
        }
        if (c.message) {
            EXPECT_TRUE(logged(c.message)) << log_text();
        }
        // Letting go of the context and running the deferred deletions must bring alive to 0 after
        // good and refused layouts alike.
        context.reset();
        run_deferred_unit_destruction();
        EXPECT_EQ(tracked_u::alive, 0);
    }
}

// The byte budget counts every included file, however often it comes back.
TEST_F(unit_reader, included_bytes_are_budgeted)
{
    // The file has six bytes, so three includes of it need 18: the limit 18 is just enough, and
    // with 17 the third is refused, since 12 + 6 = 18.
    put("lay/v.kul", " n: 1\n");
    put("t.kul", "KulNunit {\ntracked : a {\n@include \"lay/v.kul\"\n@include \"lay/v.kul\"\n@include \"lay/v.kul\"\n}\n}\n");
    for (uint64_t limit : {uint64_t(18), uint64_t(17)}) {
        // The file and context are made by hand here instead of through read_text, because the
        // limit has to be set between making the context and reading.
        file = fs_open_read("/data/t.kul");
        context = std::make_unique<unit_load_context_t>(file.get(), system, "/data/t.kul");
        context->include_byte_limit = limit;
        EXPECT_EQ(read_unit_file(*context), limit == 18) << limit;
    }
    EXPECT_TRUE(logged("exceed 4096 files or 17 bytes: '/data/lay/v.kul' is not read.")) << log_text();
    // The directive's line end is counted before its file is opened.
    EXPECT_TRUE(log->has("[unit] File '/data/t.kul', line 6:", LOG_ERROR)) << log_text();
}

TEST_F(unit_reader, absolute_includes_only_on_the_root_device)
{
    put("inc.kul", "tracked : b {}\n");
    // The name begins with the test folder's own path, an absolute path of the host system, not
    // one below /data.
    put("t.kul", "KulNunit {\n@include \"" + folder.path() + "/inc.kul\"\n}\n");
    // Opened on the native device. That is what forbids the absolute path: the same kind of
    // directive is accepted in a file read from /data.
    file = fs_open((folder.path() + "/t.kul").c_str(), FS_OPEN_READ, FS_DEVICE_NATIVE);
    ASSERT_NE(file, nullptr);
    // No file name is passed this time, so the place for relative includes has to come from the
    // file itself.
    context = std::make_unique<unit_load_context_t>(file.get(), system);
    EXPECT_FALSE(read_unit_file(*context));
    EXPECT_TRUE(logged("Could not include a file, absolute paths are forbidden")) << log_text();
    // Relative includes follow the native file's folder.
    put("t.kul", "KulNunit {\n@include \"inc.kul\"\n}\n");
    file = fs_open((folder.path() + "/t.kul").c_str(), FS_OPEN_READ, FS_DEVICE_NATIVE);
    context = std::make_unique<unit_load_context_t>(file.get(), system);
    EXPECT_TRUE(read_unit_file(*context)) << log_text();
    EXPECT_EQ(context->roots.count(), 1u);
}

TEST_F(unit_reader, resource_ties_are_obtained_through_the_handler)
{
    // Inside the C++ literal and the unit text the name is escaped twice; what the handler must
    // receive is tex/q"b\.tobj, with a plain quote and one backslash.
    ASSERT_TRUE(read_text("KulNunit { skin : a { texture: \"tex/q\\\"b\\\\.tobj\" } skin : b { texture: null } }"))
        << log_text();
    auto* skin = static_cast<skin_u*>(root(0));
    // Confirms the key first, as the [] on the next line would add an empty entry for an unknown
    // name.
    ASSERT_EQ(ties->textures.count("tex/q\"b\\.tobj"), 1u);
    EXPECT_EQ(skin->texture.get(), ties->textures["tex/q\"b\\.tobj"]);
    EXPECT_EQ(static_cast<skin_u*>(root(1))->texture.get(), nullptr);
    // One request for two skins: the bare null is never passed on to the handler.
    EXPECT_EQ(ties->obtained, 1);
    // A name the handler does not know gives no resource.
    ASSERT_TRUE(read_text("KulNunit { skin : a { texture: missing } }")) << log_text();
    // An unknown resource leaves the pointer empty and the read still succeeds, unlike a link to
    // an unknown unit.
    EXPECT_EQ(static_cast<skin_u*>(root(0))->texture.get(), nullptr);
}

TEST_F(unit_reader, resource_data_units_are_made_from_their_file_names)
{
    ASSERT_TRUE(read_text("KulNunit { crate : a { blob: \"data/x.bin\" } crate : b { blob: null } }")) << log_text();
    auto* crate = static_cast<crate_u*>(root(0));
    // The text has no block for the blob: the unit is made from the quoted file name alone, and a
    // null there makes none.
    ASSERT_NE(crate->blob.get(), nullptr);
    EXPECT_STREQ(crate->blob->file_name(), "data/x.bin");
    EXPECT_EQ(static_cast<crate_u*>(root(1))->blob.get(), nullptr);
}

TEST_F(unit_reader, load_patterns_check_the_class)
{
    put("road.kul", "KulNunit { toll_road : r { toll: 3 main_lane: l } lane : l { width: 2 } }");
    // Asks for the parent class and gets a toll_road: a derived root is accepted, and the cast
    // below brings out its real class. main_lane is filled from the second block, so the lane is
    // no second root.
    owner_ptr_t<road_u> road(load_unit_tree<road_u>("/data/road.kul"));
    ASSERT_NE(road.get(), nullptr) << log_text();
    EXPECT_EQ(static_cast<toll_road_u*>(road.get())->toll, 3u);
    EXPECT_EQ(road->main_lane->width, 2.0f);

    // The road holds the name r, and a second read of the same file would be refused over the
    // taken name before its class came into question.
    road = owner_ptr_t<road_u>();
    log->messages.clear();
    EXPECT_EQ(load_unit_tree<lane_u>("/data/road.kul").get(), nullptr);
    EXPECT_TRUE(logged("[unit] The unit 'r' in file '/data/road.kul' has type 'toll_road', but the code expected 'lane' "
                       "type."))
        << log_text();
    EXPECT_EQ(load_unit_tree<lane_u>("/data/none.kul").get(), nullptr);
    EXPECT_TRUE(logged("load_unit_tree() - Failed to open file (/data/none.kul)"));

    put("two.kul", "KulNunit { lane : a {} road : b {} lane : c {} }");
    // Three roots are too many for a single tree, even though the first is of the wanted class.
    // The refused read must also give its names back, as the filtered load below reads the same
    // file.
    EXPECT_EQ(load_unit_tree<lane_u>("/data/two.kul").get(), nullptr);
    EXPECT_TRUE(logged("[unit] There are multiple unit trees in the file '/data/two.kul'."));
    put("none.kul", "KulNunit{}");
    EXPECT_EQ(load_unit_tree<lane_u>("/data/none.kul").get(), nullptr);
    EXPECT_TRUE(logged("[unit] There were no units in the file '/data/none.kul'."));

    owner_array_t<lane_u> lanes;
    // Here several roots are fine: a and c are kept in order, and the road b between them is
    // dropped.
    EXPECT_TRUE(load_filtered_unit_array<lane_u>("/data/two.kul", lanes));
    ASSERT_EQ(lanes.count(), 2u);
    EXPECT_EQ(lanes.at(1), find_unit_by_name("c"));
    EXPECT_FALSE(load_filtered_unit_array<lane_u>("/data/missing.kul", lanes));
    EXPECT_TRUE(logged("load_filtered_unit_array() - Failed to open file (/data/missing.kul)"));
}

TEST_F(unit_reader, read_root_unit_keeps_a_root_of_the_class_or_derived)
{
    put("road.kul", "KulNunit { toll_road : r { toll: 3 } }");
    // The file's root is a toll_road in each round. Its parent class and its own class must keep
    // it, while lane, from another branch, must not.
    const struct {
        const unit_descriptor_t* descriptor;
        bool kept;
    } cases[] = {{&road_u::descriptor, true}, {&toll_road_u::descriptor, true}, {&lane_u::descriptor, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.descriptor->type_name());
        // Emptied so that the search for the refusal below cannot match a message of an earlier
        // round.
        log->messages.clear();
        {
            // The block ends the lives of root, reading and source in that order, so the unit and
            // the context are gone before the file they came from is closed.
            std::unique_ptr<file_t> source = fs_open_read("/data/road.kul");
            unit_load_context_t reading(source.get(), system, "/data/road.kul");
            owner_ptr_t<unit_base_t> root(read_root_unit(reading, c.descriptor));
            EXPECT_EQ(root.get() != nullptr, c.kept);
            // Tests both ways at once: the message must appear when the root is refused and must
            // not when it is kept.
            EXPECT_EQ(logged("has type 'toll_road', but the code expected 'lane' type."), !c.kept) << log_text();
        }
        run_deferred_unit_destruction();  // the name is free for the next read
    }
}

// The scanner's own tokens, as the reader never asks for some of them.
TEST(unit_text_scanner, kind_names)
{
    // These texts stand after "Expecting" in the messages tested above, for example "Expecting
    // unsigned value, found '-'". A bracket carries its quotes within the name, while kinds
    // described in words have none.
    EXPECT_STREQ(unit_token_kind_name(utk_open), "'{'");
    EXPECT_STREQ(unit_token_kind_name(utk_unsigned_value), "unsigned value");
    EXPECT_STREQ(unit_token_kind_name(utk_include_file_name), "include file name");
}

}  // namespace
}  // namespace zarel::test
