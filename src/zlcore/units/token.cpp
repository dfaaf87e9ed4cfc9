/*
 * Packs short names into a 64-bit number in base 38 and unpacks them again. Digits, letters and
 * the underscore take the codes 1 to 37, which leaves 0 to mark the end of a name. The first
 * character is the lowest digit, so repeated division yields the characters in reading order. Both
 * cases of a letter share a code, so decoded names come out in lower case.
 */
#include "zlcore/units/token.h"

#include <array>
#include <cstring>

namespace zarel {

namespace {

constexpr uint8_t no_code = 99;
constexpr uint64_t base = 38;
// A decoded value shows at most this many digits, so that an invalid value
// (38^12 or more) still ends.
constexpr size_t max_digits = 13;

constexpr std::array<uint8_t, 256> make_codes()
{
    std::array<uint8_t, 256> codes{};
    codes.fill(no_code);
    for (int c = '0'; c <= '9'; ++c)
        codes[c] = uint8_t(1 + c - '0');
    for (int c = 'a'; c <= 'z'; ++c) {
        codes[c] = uint8_t(11 + c - 'a');
        codes[c - 'a' + 'A'] = uint8_t(11 + c - 'a');
    }
    codes['_'] = 37;
    return codes;
}

constexpr std::array<uint8_t, 256> codes = make_codes();
constexpr char characters[38 + 1] = "\0" "0123456789abcdefghijklmnopqrstuvwxyz_";

}  // namespace

bool token_t::from_string(const char* text, token_t& out)
{
    if (!text)
        return false;
    uint64_t value = 0;
    uint64_t weight = 1;
    for (size_t i = 0;; ++i) {
        if (i == max_length + 1)
            return false;
        uint8_t code = codes[static_cast<unsigned char>(text[i])];
        // NUL maps to no_code as well, so the end must be tested before the code.
        if (text[i] == '\0') {
            out.value = value;
            return true;
        }
        if (code == no_code)
            return false;
        // "ab" gives 11 + 12 * 38 = 467.
        value += code * weight;
        weight *= base;
    }
}

bool token_t::from_chars(const char* text, size_t length, token_t& out)
{
    if (!text || length > max_length)
        return false;
    uint64_t value = 0;
    uint64_t weight = 1;
    for (size_t i = 0; i < length; ++i) {
        // The text needs no terminator here; a NUL within length is rejected, as its code is
        // no_code.
        const uint8_t code = codes[static_cast<unsigned char>(text[i])];
        if (code == no_code)
            return false;
        value += code * weight;
        weight *= base;
    }
    out.value = value;
    return true;
}

bool token_t::is_valid(const char* text)
{
    if (!text)
        return false;
    for (size_t i = 0; i <= max_length; ++i) {
        if (text[i] == '\0')
            return true;
        if (codes[static_cast<unsigned char>(text[i])] == no_code)
            return false;
    }
    return false;
}

bool token_t::to_string(token_t token, char* target, size_t capacity)
{
    char text[max_digits + 1];
    size_t length = 0;
    uint64_t value = token.value & ~flag_bit;
    while (length < max_digits) {
        // 467 yields 11 for 'a', then 12 for 'b', then 0, which ends the loop.
        uint64_t digit = value % base;
        value /= base;
        if (digit == 0)
            break;
        text[length++] = characters[digit];
    }
    if (capacity == 0)
        return false;
    // One byte must remain for the terminator. A name that does not fit is emptied and not cut,
    // since a cut one would read as a different token.
    if (length >= capacity) {
        target[0] = '\0';
        return false;
    }
    std::memcpy(target, text, length);
    target[length] = '\0';
    return true;
}

}  // namespace zarel
