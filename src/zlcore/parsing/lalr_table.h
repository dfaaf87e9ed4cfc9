// LALR(1) parse tables built from a grammar, and the table-driven parser
// that runs them. The text formats describe their grammar as a rule list;
// the tables are built once, on first use, and a grammar with a conflict is a
// broken build (fatal report), caught by its format's tests.
//
// Symbols: terminals are 0 .. terminal_count - 1, with 0 the end of input;
// nonterminals follow. Rule 0 is added by the builder: accept -> start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarel {

struct lalr_rule_t {
    int32_t lhs;
    std::vector<int32_t> rhs;
};

struct lalr_table_t {
    int32_t terminal_count = 0;
    int32_t symbol_count = 0;
    int32_t state_count = 0;
    // Per state and terminal: 0 error, s + 1 shift to state s, -(r + 1)
    // reduce by rule r (rule 0 accepts).
    std::vector<int32_t> action;
    // Per state and nonterminal: the state after the reduction, -1 none.
    std::vector<int32_t> go_to;
    // Per state: the rule a state with nothing but that one reduction
    // reduces by without reading the next token, -1 otherwise. Messages of
    // actions then name the token that completed the rule.
    std::vector<int32_t> only_reduce;
    // Rule 0 first, then the grammar's rules in their order.
    std::vector<int32_t> rule_lhs;
    std::vector<int32_t> rule_length;
    // One line per conflict; empty for an LALR(1) grammar.
    std::string conflicts;

    int32_t action_at(int32_t state, int32_t terminal) const { return action[size_t(state) * terminal_count + terminal]; }
    int32_t goto_at(int32_t state, int32_t symbol) const
    {
        return go_to[size_t(state) * (symbol_count - terminal_count) + (symbol - terminal_count)];
    }
};

lalr_table_t lalr_build(int32_t terminal_count, int32_t symbol_count, int32_t start,
                        const std::vector<lalr_rule_t>& rules);

// Outcome of one parse.
enum lalr_result_t : int32_t {
    lalr_accepted = 0,
    lalr_syntax_error = 1,
    lalr_stack_overflow = 2,
    // A semantic action refused (a count that does not match, for example).
    lalr_action_failed = 3,
};

// The parser: `next(value)` answers the next terminal and fills its value;
// `reduce(rule, values, result)` runs the action of grammar rule `rule`
// (numbered from 0 in the grammar's own list) on the values of its right-hand
// side and answers false to end the parse. The state stack starts at 200
// entries and doubles up to 10000.
template <typename Value, typename Next, typename Reduce>
lalr_result_t lalr_parse(const lalr_table_t& table, Next&& next, Reduce&& reduce)
{
    constexpr size_t first_limit = 200;
    constexpr size_t last_limit = 10000;
    size_t limit = first_limit;
    std::vector<int32_t> states;
    std::vector<Value> values;
    states.reserve(first_limit);
    states.push_back(0);
    values.emplace_back();
    Value lookahead_value{};
    int32_t lookahead = -1;
    for (;;) {
        int32_t act = 0;
        if (table.only_reduce[size_t(states.back())] >= 0) {
            act = -table.only_reduce[size_t(states.back())] - 1;
        } else {
            if (lookahead < 0)
                lookahead = next(lookahead_value);
            act = table.action_at(states.back(), lookahead);
        }
        if (act == 0)
            return lalr_syntax_error;
        if (act > 0) {
            if (states.size() >= limit) {
                if (limit >= last_limit)
                    return lalr_stack_overflow;
                limit = limit * 2 < last_limit ? limit * 2 : last_limit;
            }
            states.push_back(act - 1);
            values.push_back(std::move(lookahead_value));
            lookahead_value = Value{};
            lookahead = -1;
            continue;
        }
        const int32_t rule = -act - 1;
        if (rule == 0)
            return lalr_accepted;
        const size_t length = size_t(table.rule_length[rule]);
        Value result{};
        if (length)
            result = values[values.size() - length];
        if (!reduce(rule - 1, values.data() + (values.size() - length), result))
            return lalr_action_failed;
        states.resize(states.size() - length);
        values.resize(values.size() - length);
        const int32_t target = table.goto_at(states.back(), table.rule_lhs[rule]);
        if (target < 0)
            return lalr_syntax_error;
        states.push_back(target);
        values.push_back(std::move(result));
    }
}

}  // namespace zarel
