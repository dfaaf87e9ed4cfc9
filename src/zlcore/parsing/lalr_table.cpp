/*
 * Builds the parse tables in two phases. The first grows the automaton from a start kernel: a work
 * list takes a state, expands its kernel to a closure, groups the items by the symbol after the
 * dot and finds or creates the target state by its core. The second turns the finished transitions
 * and lookaheads into shift, goto and reduce entries, so it must wait until the work list is
 * empty. Conflicts are written to the table as text and do not stop the build.
 */
#include "zlcore/parsing/lalr_table.h"

#include <bitset>
#include <map>
#include <utility>

#include "system/log.h"

namespace zarel {

namespace {

// Terminal numbers index this bitset directly, so it also bounds the terminal count accepted by
// lalr_build.
constexpr size_t max_terminals = 128;
using terminal_set_t = std::bitset<max_terminals>;
// An item: rule and dot position.
using item_t = std::pair<int32_t, int32_t>;
// Items of one state with their lookaheads; keys in order, so a kernel's key
// list identifies its core.
using item_set_t = std::map<item_t, terminal_set_t>;

// The grammar with the accept rule at index 0. compute_first_sets must run before first_of or
// closure, which index nullable and first by symbol.
struct grammar_t {
    int32_t terminal_count;
    int32_t symbol_count;
    std::vector<lalr_rule_t> rules;
    std::vector<bool> nullable;
    std::vector<terminal_set_t> first;

    bool is_terminal(int32_t symbol) const { return symbol < terminal_count; }

    // Repeats passes over the rules until neither a first set nor a nullable flag changes. Both
    // only grow, so the loop ends, and recursive rules need no special order.
    void compute_first_sets()
    {
        nullable.assign(size_t(symbol_count), false);
        first.assign(size_t(symbol_count), terminal_set_t());
        for (int32_t t = 0; t < terminal_count; ++t)
            first[size_t(t)].set(size_t(t));
        for (bool changed = true; changed;) {
            changed = false;
            for (const lalr_rule_t& rule : rules) {
                terminal_set_t set = first[size_t(rule.lhs)];
                bool all_nullable = true;
                for (int32_t symbol : rule.rhs) {
                    set |= first[size_t(symbol)];
                    // Later symbols can begin the phrase only if all before them can be empty. An
                    // empty right-hand side skips this loop and makes the left-hand side nullable
                    // at once.
                    if (!nullable[size_t(symbol)]) {
                        all_nullable = false;
                        break;
                    }
                }
                if (set != first[size_t(rule.lhs)]) {
                    first[size_t(rule.lhs)] = set;
                    changed = true;
                }
                if (all_nullable && !nullable[size_t(rule.lhs)]) {
                    nullable[size_t(rule.lhs)] = true;
                    changed = true;
                }
            }
        }
    }

    // First terminals of rhs[from..] followed by `after`.
    terminal_set_t first_of(const std::vector<int32_t>& rhs, size_t from, const terminal_set_t& after) const
    {
        // `after` counts only when the whole tail can be empty: for a tail of one non-nullable
        // symbol the result is just that symbol's first set.
        terminal_set_t set;
        for (size_t i = from; i < rhs.size(); ++i) {
            set |= first[size_t(rhs[i])];
            if (!nullable[size_t(rhs[i])])
                return set;
        }
        return set | after;
    }

    // Adds an item with the dot at 0 for each rule of a nonterminal that follows a dot, and
    // repeats until no lookahead grows. A nonterminal's new items inherit what can follow it in
    // the item that asked for them.
    item_set_t closure(const item_set_t& kernel) const
    {
        item_set_t items = kernel;
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [item, lookahead] : items) {
                const lalr_rule_t& rule = rules[size_t(item.first)];
                if (size_t(item.second) >= rule.rhs.size() || is_terminal(rule.rhs[size_t(item.second)]))
                    continue;
                const terminal_set_t follow = first_of(rule.rhs, size_t(item.second) + 1, lookahead);
                for (size_t r = 0; r < rules.size(); ++r) {
                    if (rules[r].lhs != rule.rhs[size_t(item.second)])
                        continue;
                    terminal_set_t& target = items[item_t(int32_t(r), 0)];
                    const terminal_set_t merged = target | follow;
                    if (merged != target) {
                        target = merged;
                        changed = true;
                    }
                }
                if (changed)
                    break;  // the map changed under the walk
            }
        }
        return items;
    }
};

// The map's key order makes equal cores equal vectors, which the by_core lookup relies on.
std::vector<item_t> core_of(const item_set_t& kernel)
{
    std::vector<item_t> core;
    for (const auto& entry : kernel)
        core.push_back(entry.first);
    return core;
}

}  // namespace

// LR(1) states whose kernels share a core are one state: lookaheads that
// reach an existing state are merged into it, and the state is worked again
// until nothing changes. The result is the LALR(1) automaton.
lalr_table_t lalr_build(int32_t terminal_count, int32_t symbol_count, int32_t start,
                        const std::vector<lalr_rule_t>& rules)
{
    if (size_t(terminal_count) > max_terminals)
        ZL_FATAL("too many terminals for the parse table builder");
    // The accept symbol takes the number after the caller's last one, so the table's symbol_count
    // is one above the argument, and the caller's rule r becomes rule r + 1.
    grammar_t g{terminal_count, symbol_count + 1, {}, {}, {}};
    const int32_t accept_symbol = symbol_count;
    g.rules.push_back({accept_symbol, {start}});
    g.rules.insert(g.rules.end(), rules.begin(), rules.end());
    g.compute_first_sets();

    std::vector<item_set_t> kernels;
    std::map<std::vector<item_t>, int32_t> by_core;
    std::vector<std::map<int32_t, int32_t>> transitions;
    item_set_t first_kernel;
    // The start item expects terminal 0, the end of input, after the whole start symbol.
    first_kernel[item_t(0, 0)].set(0);
    kernels.push_back(first_kernel);
    by_core[core_of(first_kernel)] = 0;
    transitions.emplace_back();
    std::vector<int32_t> work{0};
    while (!work.empty()) {
        const int32_t state = work.back();
        work.pop_back();
        // Computed afresh from the kernel on each visit, since lookaheads may have been merged
        // into it since the last one.
        const item_set_t items = g.closure(kernels[size_t(state)]);
        std::map<int32_t, item_set_t> moves;
        for (const auto& [item, lookahead] : items) {
            const lalr_rule_t& rule = g.rules[size_t(item.first)];
            if (size_t(item.second) < rule.rhs.size())
                moves[rule.rhs[size_t(item.second)]][item_t(item.first, item.second + 1)] |= lookahead;
        }
        for (auto& [symbol, kernel] : moves) {
            const std::vector<item_t> core = core_of(kernel);
            auto found = by_core.find(core);
            if (found == by_core.end()) {
                const int32_t target = int32_t(kernels.size());
                kernels.push_back(kernel);
                transitions.emplace_back();
                by_core[core] = target;
                transitions[size_t(state)][symbol] = target;
                work.push_back(target);
                continue;
            }
            const int32_t target = found->second;
            transitions[size_t(state)][symbol] = target;
            bool grew = false;
            // Only lookaheads can differ here, as the cores are equal. Requeuing just on growth
            // ends the loop, because the sets are finite and never shrink.
            for (auto& [item, lookahead] : kernel) {
                terminal_set_t& existing = kernels[size_t(target)][item];
                if ((existing | lookahead) != existing) {
                    existing |= lookahead;
                    grew = true;
                }
            }
            if (grew)
                work.push_back(target);
        }
    }

    lalr_table_t table;
    table.terminal_count = terminal_count;
    table.symbol_count = g.symbol_count;
    table.state_count = int32_t(kernels.size());
    const size_t nonterminals = size_t(g.symbol_count - terminal_count);
    table.action.assign(kernels.size() * size_t(terminal_count), 0);
    table.go_to.assign(kernels.size() * nonterminals, -1);
    for (const lalr_rule_t& rule : g.rules) {
        table.rule_lhs.push_back(rule.lhs);
        table.rule_length.push_back(int32_t(rule.rhs.size()));
    }
    for (size_t state = 0; state < kernels.size(); ++state) {
        // The first value written stays when another disagrees. Shifts are entered before
        // reductions, so a shift wins: a slot holding 5 (shift to state 4) offered -3 (reduce by
        // rule 2) keeps 5 and logs "5 / -3".
        auto set_action = [&](int32_t terminal, int32_t value) {
            int32_t& slot = table.action[state * size_t(terminal_count) + size_t(terminal)];
            if (slot != 0 && slot != value)
                table.conflicts += "state " + std::to_string(state) + " terminal " + std::to_string(terminal) + ": " +
                                   std::to_string(slot) + " / " + std::to_string(value) + "\n";
            else
                slot = value;
        };
        for (const auto& [symbol, target] : transitions[state]) {
            if (g.is_terminal(symbol))
                set_action(symbol, target + 1);
            else
                table.go_to[state * nonterminals + size_t(symbol - terminal_count)] = target;
        }
        // The closure is needed, not just the kernel: an empty rule's item is complete with its
        // dot at 0 and appears only there.
        for (const auto& [item, lookahead] : g.closure(kernels[state])) {
            if (size_t(item.second) != g.rules[size_t(item.first)].rhs.size())
                continue;
            for (int32_t t = 0; t < terminal_count; ++t)
                if (lookahead.test(size_t(t)))
                    set_action(t, -(item.first + 1));
        }
    }
    table.only_reduce.assign(kernels.size(), -1);
    for (size_t state = 0; state < kernels.size(); ++state) {
        // Holds the one reduction value seen so far, 0 for none. Error slots are passed over, so
        // such a state reduces even when the next token would be an error, which then shows up in
        // a later state.
        int32_t only = 0;
        bool single = true;
        for (int32_t t = 0; t < terminal_count && single; ++t) {
            const int32_t act = table.action[state * size_t(terminal_count) + size_t(t)];
            if (act > 0 || (act < 0 && only != 0 && act != only))
                single = false;
            else if (act < 0)
                only = act;
        }
        // Accepting (rule 0) needs the end of input to be seen.
        if (single && only < -1)
            table.only_reduce[state] = -only - 1;
    }
    return table;
}

}  // namespace zarel
