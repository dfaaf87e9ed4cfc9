/*
 * Compares, parses, trims and formats NUL-terminated texts, and hands an integer to a cvar_t as
 * text. parse_float picks one of three readings by the first character; both hexadecimal ones go
 * through parse_hex32 and float_from_bits. The routines keep no state of their own, and results go
 * to the caller's buffer or reference.
 */
#include "zlcore/strings/string_routines.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/cvar.h"

namespace zarel {

bool string_starts_with(string prefix, string text)
{
    // An empty prefix compares zero characters and so matches every text.
    return std::strncmp(text.c_str(), prefix.c_str(), prefix.length()) == 0;
}

bool string_ends_with(string text, string suffix)
{
    const size_t text_length = text.length();
    const size_t suffix_length = suffix.length();
    // Without this test the subtraction below would wrap for a suffix longer than the text.
    if (text_length < suffix_length)
        return false;
    return std::memcmp(text.c_str() + text_length - suffix_length, suffix.c_str(), suffix_length) == 0;
}

bool cstr_equal(string a, string b) { return std::strcmp(a.c_str(), b.c_str()) == 0; }

namespace {

// Hexadecimal digits only, then the end of the text: no blanks, sign or "0x"
// that strtoul would let through, and no value beyond 32 bits.
bool parse_hex32(const char* digits, uint32_t& out)
{
    if (!std::isxdigit(static_cast<unsigned char>(*digits)))
        return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it, so an older ERANGE would reject a good
    // value.
    errno = 0;
    const unsigned long value = std::strtoul(digits, &end, 16);
    if (*end != 0 || errno == ERANGE || value > UINT32_MAX)
        return false;
    out = uint32_t(value);
    return true;
}

float float_from_bits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

bool parse_float(string text, float& out)
{
    const char* t = text.c_str();
    uint32_t bits = 0;
    if (*t == '&') {
        if (!parse_hex32(t + 1, bits))
            return false;
        out = float_from_bits(bits);
        return true;
    }
    if (*t == '$') {
        if (!parse_hex32(t + 1, bits))
            return false;
        // "$0000803f" parses to 0x0000803f, swaps to 0x3f800000 and gives 1.0, the same as
        // "&3f800000".
        out = float_from_bits(__builtin_bswap32(bits));
        return true;
    }
    char* end = nullptr;
    const double value = std::strtod(t, &end);
    if (end == t)
        return false;  // no number at all
    // One f is skipped, so "1.5f" passes and "1.5ff" fails the next test.
    if (*end == 'f')
        ++end;
    if (*end != 0)
        return false;
    out = float(value);
    return true;
}

void trim_trailing_whitespace(char* text)
{
    if (!text)
        return;
    for (size_t i = std::strlen(text); i > 0; --i) {
        const char c = text[i - 1];
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            break;
        text[i - 1] = 0;
    }
}

int format_into_buffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // With a size of 0 there is no last byte, and size - 1 would wrap.
    if (size != 0)
        buffer[size - 1] = 0;
    return needed;
}

void cvar_set_int(cvar_t* variable, int value)
{
    char text[128];
    format_into_buffer(text, sizeof text, "%d", value);
    cvar_set_value(variable, text);
}

}  // namespace zarel
