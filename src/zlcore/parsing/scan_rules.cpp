/*
 * Tries each rule at one position and keeps the best match, with no state between calls. The
 * result points into the caller's rule array, which must outlive it.
 */
#include "zlcore/parsing/scan_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zarel {

scan_match_t scan_longest(const scan_rule_t* rules, size_t rule_count, const uint8_t* at, const uint8_t* end)
{
    scan_match_t best;
    if (at >= end)
        return best;
    const size_t left = size_t(end - at);
    for (size_t i = 0; i < rule_count; ++i) {
        const scan_rule_t& rule = rules[i];
        size_t length = 0;
        if (rule.literal) {
            if (uint8_t(rule.literal[0]) != *at)
                continue;
            const size_t n = std::strlen(rule.literal);
            // The length check comes first, so a literal longer than the remaining input is never
            // compared past the end.
            if (n <= left && std::memcmp(at, rule.literal, n) == 0)
                length = n;
        } else {
            length = rule.pattern(at, end);
        }
        // Strictly longer: an equal match keeps the earlier rule.
        if (length > best.length) {
            best.rule = &rule;
            best.length = length;
        }
    }
    return best;
}

void scanner_fatal_error(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(2);
}

}  // namespace zarel
