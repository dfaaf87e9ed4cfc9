// Table-driven scanning: a format lists its lexical rules in order, each a
// literal text or a pattern, and the scanner takes at each position the rule
// with the longest match, the earlier rule on ties.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

// Length of the pattern's match at `at` (0: none); never reads at or past
// `end`.
using scan_pattern_t = size_t (*)(const uint8_t* at, const uint8_t* end);

struct scan_rule_t {
    // Matched byte for byte when set; otherwise the pattern decides.
    const char* literal;
    scan_pattern_t pattern;
    // The format's own meaning: a token, or an action such as "skip".
    int32_t token;
    int32_t value;
};

struct scan_match_t {
    const scan_rule_t* rule = nullptr;
    size_t length = 0;
};

// The longest match of any rule at `at`; no rule when none matches or the
// input is at its end.
scan_match_t scan_longest(const scan_rule_t* rules, size_t rule_count, const uint8_t* at, const uint8_t* end);

// The fatal end of a scanner that cannot go on (no memory for its buffer):
// the message and a line break on the standard error stream, exit code 2.
[[noreturn]] void scanner_fatal_error(const char* message);

}  // namespace zarel
