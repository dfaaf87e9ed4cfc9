// A short case-insensitive name packed into 64 bits (base 38, first character
// the least significant digit), so names compare with one integer comparison.
// At most 12 characters of 0-9, a-z (either case) and "_".
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

namespace zarel {

struct token_t {
    static constexpr size_t max_length = 12;
    static constexpr size_t text_capacity = max_length + 1;  // with the terminating NUL
    // Units mark a cached name token with this bit; decoding ignores it.
    static constexpr uint64_t flag_bit = uint64_t(1) << 63;

    uint64_t value = 0;

    // False, with `out` unchanged, on a character without a code or a text
    // longer than 12 characters. A null text is refused too.
    static bool from_string(const char* text, token_t& out);
    // from_string of the first `length` characters of text (no NUL among them).
    static bool from_chars(const char* text, size_t length, token_t& out);
    static bool is_valid(const char* text);
    // Writes the decoded, NUL-terminated text; false (with `target` holding an
    // empty text) when it does not fit in `capacity` bytes.
    static bool to_string(token_t token, char* target, size_t capacity);
    static bool to_string(token_t token, char (&target)[text_capacity])
    {
        return to_string(token, target, text_capacity);
    }

    // Order and equality are those of the 64-bit value, not of the text.
    friend constexpr auto operator<=>(const token_t&, const token_t&) = default;
};

}  // namespace zarel
