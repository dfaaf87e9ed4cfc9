/*
 * Builds small LALR tables from rule lists and runs lalr_parse over them, with one lambda
 * supplying tokens and another acting on each reduction. The parses end in acceptance, a syntax
 * error, a stack overflow or a refusing action, and an ambiguous grammar must show up in the
 * table's conflicts text. Tables meant for parsing are first checked to have no conflicts, since a
 * parse over a conflicted table would prove little. The remaining tests cover scan_longest, which
 * picks a rule for the start of a text, and the exit code of scanner_fatal_error.
 */
#include "zlcore/parsing/lalr_table.h"

#include <gtest/gtest.h>

#include <string>

#include "zlcore/parsing/scan_rules.h"

namespace zarel {
namespace {

// Terminals: end, '(', ')', 'n', '+'.
enum : int32_t { END, OPEN, CLOSE, NUM, PLUS, TERMINALS };

// An unlisted character becomes END, so it would end the input early instead of raising an error.
int32_t token_of(char c)
{
    switch (c) {
    case '(':
        return OPEN;
    case ')':
        return CLOSE;
    case 'n':
        return NUM;
    case '+':
        return PLUS;
    default:
        return END;
    }
}

// Sums of numbers and bracketed sums, left-recursive; each n counts 1.
TEST(lalr_table, parses_and_reduces_in_order)
{
    // Nonterminals are numbered on from TERMINALS, so both kinds of symbol share one id range and
    // SYMBOLS is the total.
    enum : int32_t { SUM = TERMINALS, TERM, SYMBOLS };
    const lalr_table_t table = lalr_build(TERMINALS, SYMBOLS, SUM,
                                          {{SUM, {SUM, PLUS, TERM}}, {SUM, {TERM}}, {TERM, {NUM}}, {TERM, {OPEN, SUM, CLOSE}}});
    ASSERT_EQ(table.conflicts, "");
    const struct {
        const char* text;
        lalr_result_t result;
        int value;
    } cases[] = {{"n", lalr_accepted, 1},          {"n+(n+n)+n", lalr_accepted, 4}, {"((n))", lalr_accepted, 1},
                 {"", lalr_syntax_error, 0},       {"n+", lalr_syntax_error, 0},    {"(n", lalr_syntax_error, 0},
                 {"n)", lalr_syntax_error, 0},     {"nn", lalr_syntax_error, 0}};
    for (const auto& c : cases) {
        const std::string text = c.text;
        size_t at = 0;
        int value = 0;
        const lalr_result_t result = lalr_parse<int>(
            table,
            [&](int& v) {
                // Each token gets the value 1, brackets and plus included; the action below never
                // reads the values of those.
                v = 1;
                return at < text.size() ? token_of(text[at++]) : END;
            },
            [&](int32_t rule, int* rhs, int& out) {
                // Rule numbers follow the order of the list given to lalr_build: 0 is SUM PLUS
                // TERM, 3 is the bracketed sum. Rules 1 and 2 write nothing, so they depend on out
                // arriving with the value of rhs[0]; otherwise "n" could not yield 1.
                if (rule == 0)
                    out = rhs[0] + rhs[2];
                if (rule == 3)
                    out = rhs[1];
                // The last reduction of an accepted text covers the whole of it, so value ends as
                // the total: "n+(n+n)+n" gives 2 for the bracket, then 3, then 4.
                value = out;
                return true;
            });
        EXPECT_EQ(result, c.result) << c.text;
        if (c.result == lalr_accepted) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(lalr_table, an_ambiguous_grammar_reports_its_conflicts)
{
    enum : int32_t { SUM = TERMINALS, SYMBOLS };
    // After SUM PLUS SUM, another PLUS can be shifted or the sum reduced, so n+n+n groups two
    // ways.
    const lalr_table_t table = lalr_build(TERMINALS, SYMBOLS, SUM, {{SUM, {SUM, PLUS, SUM}}, {SUM, {NUM}}});
    EXPECT_NE(table.conflicts, "");
}

// A grammar that nests to the right grows the stack with its input: it
// doubles up to 10000 entries and then the parse ends.
TEST(lalr_table, the_state_stack_is_bounded)
{
    enum : int32_t { NEST = TERMINALS, SYMBOLS };
    const lalr_table_t table = lalr_build(TERMINALS, SYMBOLS, NEST, {{NEST, {OPEN, NEST, CLOSE}}, {NEST, {NUM}}});
    ASSERT_EQ(table.conflicts, "");
    for (const auto& [depth, expected] : {std::pair{4000, lalr_accepted}, std::pair{12000, lalr_stack_overflow}}) {
        // No reduction by the bracket rule is possible before the first ')', so the stack must
        // hold one entry for each '(' at its deepest point.
        const std::string text = std::string(size_t(depth), '(') + "n" + std::string(size_t(depth), ')');
        size_t at = 0;
        const lalr_result_t result = lalr_parse<int>(
            table, [&](int&) { return at < text.size() ? token_of(text[at++]) : END; },
            [](int32_t, int*, int&) { return true; });
        EXPECT_EQ(result, expected) << depth;
    }
}

TEST(lalr_table, an_action_that_refuses_ends_the_parse)
{
    enum : int32_t { TERM = TERMINALS, SYMBOLS };
    const lalr_table_t table = lalr_build(TERMINALS, SYMBOLS, TERM, {{TERM, {NUM}}});
    bool more = true;
    const lalr_result_t result = lalr_parse<int>(
        table,
        [&](int&) {
            // One NUM and then END is the whole input, so the first reduction is already the one
            // refused.
            const int32_t t = more ? NUM : END;
            more = false;
            return t;
        },
        [](int32_t, int*, int&) { return false; });
    EXPECT_EQ(result, lalr_action_failed);
}

size_t match_digits(const uint8_t* at, const uint8_t* end)
{
    const uint8_t* p = at;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    return size_t(p - at);
}

TEST(scan_rules, the_longest_match_wins_and_ties_go_to_the_earlier_rule)
{
    // A rule matches either by its literal text or, when that is null, by its function. For "123"
    // the literal "12" matches 2 characters and match_digits 3, so token 4 wins; for "12" both
    // match 2 and the earlier rule gives token 3.
    const scan_rule_t rules[] = {
        {"pass", nullptr, 1, 0}, {"pass_count", nullptr, 2, 0}, {"12", nullptr, 3, 0}, {nullptr, match_digits, 4, 0}};
    const struct {
        const char* text;
        int32_t token;
        size_t length;
    } cases[] = {{"pass_count:", 2, 10}, {"passes", 1, 4}, {"12", 3, 2}, {"123", 4, 3}, {"x", 0, 0}, {"", 0, 0}};
    for (const auto& c : cases) {
        const auto* text = reinterpret_cast<const uint8_t*>(c.text);
        const scan_match_t match = scan_longest(rules, 4, text, text + std::char_traits<char>::length(c.text));
        // No match is reported as a null rule, which the table of cases writes as token 0.
        EXPECT_EQ(match.rule ? match.rule->token : 0, c.token) << c.text;
        EXPECT_EQ(match.length, c.length) << c.text;
    }
}

TEST(scan_rules, a_scanner_fault_ends_the_program_with_code_2)
{
    // The threadsafe style runs the test binary again for the child process, so the child does not
    // inherit a half-copied threaded state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(scanner_fatal_error("out of dynamic memory in yy_create_buffer()"), ::testing::ExitedWithCode(2),
                "out of dynamic memory in yy_create_buffer\\(\\)");
}

}  // namespace
}  // namespace zarel
