#include "zlcore/units/unit_text_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "system/log.h"
#include "ufs/fs.h"

namespace zarel {

namespace {

constexpr char file_magic[] = "KulNunit";
constexpr size_t file_magic_length = 8;
constexpr size_t found_text_limit = 40;
constexpr uint64_t largest_text_bytes = uint64_t(1) << 32;

// Character classes by table: the scanner's loops test every byte of a file.
enum char_class_bits_t : uint8_t {
    cc_digit = 1,
    cc_letter = 2,
    cc_word = 4,    // letters, digits, "_"
    cc_name = 8,    // word characters and "."
    cc_blank = 16,  // space, tab, CR
    cc_hex = 32,
    cc_space = 64,     // blanks and line ends
    cc_special = 128,  // what may start a comment or a directive
};

constexpr std::array<uint8_t, 256> make_char_classes()
{
    std::array<uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = cc_digit | cc_word | cc_name | cc_hex;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = cc_letter | cc_word | cc_name;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = cc_letter | cc_word | cc_name;
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] |= cc_hex;
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] |= cc_hex;
    table['_'] = cc_word | cc_name;
    table['.'] = cc_name;
    table[' '] = table['\t'] = table['\r'] = cc_blank | cc_space;
    table['\n'] = cc_space;
    table['#'] = table['/'] = table['@'] = cc_special;
    return table;
}
constexpr std::array<uint8_t, 256> char_classes = make_char_classes();

bool has_class(char c, uint8_t bits) { return char_classes[uint8_t(c)] & bits; }
bool is_digit(char c) { return has_class(c, cc_digit); }
bool is_letter(char c) { return has_class(c, cc_letter); }
bool is_word(char c) { return has_class(c, cc_word); }
bool is_name(char c) { return has_class(c, cc_name); }
bool is_blank(char c) { return has_class(c, cc_blank); }
int hex_value(char c)
{
    if (!has_class(c, cc_hex))
        return -1;
    if (is_digit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Case-insensitive match of an ASCII keyword at p.
bool keyword_at(const char* p, const char* end, const char* word)
{
    for (; *word; ++word, ++p) {
        if (p >= end)
            return false;
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *word)
            return false;
    }
    return true;
}

enum skip_result_t { skip_ok, skip_failed };

// The text a message shows for what stood where a token was expected.
std::string found_text(const char* p, const char* end)
{
    if (p >= end)
        return std::string();
    const char* q = p;
    if (is_name(*q)) {
        while (q < end && is_name(*q) && size_t(q - p) < found_text_limit)
            ++q;
    } else {
        ++q;
    }
    return std::string(p, q);
}

// An "@include" directive at p (the first characters of a line). Consumes it
// with its line end; pushes the included file when it names one.
skip_result_t read_include_directive(unit_text_scanner_t& s, const char*& p)
{
    unit_text_include_frame_t* frame = s.top();
    const char* end = frame->end;
    const char* q = p + 8;
    std::string name;
    bool refused = false;
    while (q < end && *q != '\n') {
        if (is_blank(*q)) {
            ++q;
            continue;
        }
        if (*q == '"' && name.empty() && !refused) {
            const char* r = q + 1;
            while (r < end && *r != '"' && *r != '\n')
                ++r;
            if (r < end && *r == '"' && r > q + 1) {
                name.assign(q + 1, r);
                q = r + 1;
                continue;
            }
        }
        if (!refused) {
            frame->position = q;
            unit_text_error_prefix(s);
            log_error("Expecting %s, found '%s'", unit_token_kind_name(utk_include_file_name),
                      found_text(q, end).c_str());
        }
        refused = true;
        ++q;
    }
    if (q >= end) {
        frame->position = q;
        unit_text_error_prefix(s);
        log_error("Expecting %s, found '%s'", unit_token_kind_name(utk_include_file_name), "end of file");
        p = q;
        return skip_failed;
    }
    // The directive's line end counts for the including file.
    ++frame->line;
    p = q + 1;
    frame->position = p;
    if (refused)
        return skip_ok;
    if (name.empty()) {
        unit_text_error_prefix(s);
        log_error("Expecting %s, found '%s'", unit_token_kind_name(utk_include_file_name), "\n");
        return skip_ok;
    }
    return unit_text_include(s, name.c_str()) ? skip_ok : skip_failed;
}

bool at_line_start(const unit_text_include_frame_t* frame, const char* p)
{
    return p == frame->start || p[-1] == '\n';
}

bool is_directive(const char* p, const char* end)
{
    return p + 8 < end && *p == '@' && keyword_at(p, end, "@include") && is_blank(p[8]);
}

// Skips blanks, line ends, comments and directives, following included files
// and returning from them. Leaves the top frame's position at the next token
// (or at the end of the outermost text).
__attribute__((noinline)) skip_result_t skip_space_slow(unit_text_scanner_t& s)
{
    for (;;) {
        unit_text_include_frame_t* frame = s.top();
        const char* p = frame->position;
        const char* end = frame->end;
        bool moved_frame = false;
        while (p < end) {
            char c = *p;
            if (c == '\n') {
                ++frame->line;
                ++p;
            } else if (is_blank(c)) {
                ++p;
                continue;
            } else if (c == '#' || (c == '/' && p + 1 < end && p[1] == '/')) {
                // Only a comment when a line end follows it.
                const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
                if (!nl)
                    break;
                ++frame->line;
                p = nl + 1;
            } else if (c == '/' && p + 1 < end && p[1] == '*') {
                const char* q = p + 2;
                for (;;) {
                    if (q >= end)
                        break;
                    if (*q == '\n') {
                        ++frame->line;
                        ++q;
                    } else if (*q == '*' && q + 1 < end && q[1] == '/') {
                        q += 2;
                        break;
                    } else if (*q == '#' || (*q == '/' && q + 1 < end && q[1] == '/')) {
                        // A line comment inside hides a "*/" on its line.
                        const char* nl = static_cast<const char*>(std::memchr(q, '\n', size_t(end - q)));
                        q = nl ? nl : end;
                    } else {
                        ++q;
                    }
                }
                p = q;
                continue;
            } else if (at_line_start(frame, p) && is_directive(p, end)) {
                // Every line that starts with the keyword is a directive: the
                // first of a text, one after a line end or comment, and one
                // just after the directive whose file has ended.
                frame->position = p;
                if (read_include_directive(s, p) == skip_failed)
                    return skip_failed;
                if (s.top() != frame) {
                    moved_frame = true;
                    break;
                }
            } else {
                break;
            }
        }
        if (moved_frame)
            continue;
        frame->position = p;
        if (p < end || s.depth() == 1)
            return skip_ok;
        s.pop();
    }
}

// Past blanks and line ends from p, counting the line ends. The runs that
// stand before most tokens are taken in one step: the blank after a colon,
// and the line break and one-blank indent before a name ("\r\n " as the
// writer puts it, "\n " as other tools do). Other runs go a character at a
// time. The NUL past the end of every text ends any run.
__attribute__((always_inline)) inline const char* past_space(const char* p, uint32_t& lines)
{
    if (p[0] == ' ' && !has_class(p[1], cc_space))
        return p + 1;
    if (p[0] == '\n' && p[1] == ' ' && !has_class(p[2], cc_space)) {
        ++lines;
        return p + 2;
    }
    if (p[0] == '\r' && p[1] == '\n' && p[2] == ' ' && !has_class(p[3], cc_space)) {
        ++lines;
        return p + 3;
    }
    for (; has_class(*p, cc_space); ++p)
        lines += *p == '\n';
    return p;
}

// Most tokens follow blanks and line ends only, with no comment or
// directive: those are skipped here, and the rest is left to the slow path
// from where it began.
__attribute__((always_inline)) inline skip_result_t skip_space(unit_text_scanner_t& s)
{
    unit_text_include_frame_t* frame = s.top();
    uint32_t lines = 0;
    const char* p = past_space(frame->position, lines);
    if (p < frame->end && !has_class(*p, cc_special)) {
        frame->line += lines;
        frame->position = p;
        return skip_ok;
    }
    return skip_space_slow(s);
}

bool expecting_error(unit_text_scanner_t& s)
{
    unit_text_include_frame_t* frame = s.top();
    unit_text_error_prefix(s);
    if (frame->position >= frame->end)
        log_error("Unexpected end of file.");
    else
        log_error("Expecting %s, found '%s'", unit_token_kind_name(s.expected),
                  found_text(frame->position, frame->end).c_str());
    return false;
}

bool error_as(unit_text_scanner_t& s, unit_token_kind_t kind)
{
    unit_token_kind_t saved = s.expected;
    s.expected = kind;
    expecting_error(s);
    s.expected = saved;
    return false;
}

// Skips, then leaves p and end on the token; false at the end of the text.
// Inlined into every reader: it runs once per token.
__attribute__((always_inline)) inline bool token_start(unit_text_scanner_t& s, const char*& p, const char*& end,
                                                       bool& failed)
{
    failed = skip_space(s) == skip_failed;
    if (failed)
        return false;
    p = s.top()->position;
    end = s.top()->end;
    return p < end;
}

__attribute__((noinline)) bool single_char_slow(unit_text_scanner_t& s, char c)
{
    const char *p, *end;
    bool failed;
    if (!token_start(s, p, end, failed))
        return failed ? false : expecting_error(s);
    if (*p != c)
        return expecting_error(s);
    s.top()->position = p + 1;
    return true;
}

// Inlined where a separator is read; the skip before it is not.
__attribute__((always_inline)) inline bool single_char(unit_text_scanner_t& s, char c)
{
    return unit_text_near_separator(s, c) || single_char_slow(s, c);
}

// Word of [A-Za-z][A-Za-z0-9_]*; with segments, "::" and another such word may follow.
const char* match_identifier(const char* p, const char* end, bool segments)
{
    if (p >= end || !is_letter(*p))
        return nullptr;
    const char* q = p + 1;
    for (;;) {
        while (q < end && is_word(*q))
            ++q;
        if (segments && q + 2 < end && q[0] == ':' && q[1] == ':' && is_letter(q[2]))
            q += 3;
        else
            return q;
    }
}

// Whether the guessed name is the identifier at p: its characters stand
// there and no word character follows them. Every text ends in two NUL
// bytes past its end, so the character after a name that ends the text is
// readable, and the two words load whenever 14 characters are left.
__attribute__((always_inline)) inline bool guess_stands_at(const unit_text_name_guess_t& guess, const char* p,
                                                           const char* end)
{
    const size_t room = size_t(end - p);
    if (guess.length == 0 || guess.length > room)
        return false;
    if (room >= 14) {
        uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        if (((a ^ guess.words[0]) & guess.masks[0]) | ((b ^ guess.words[1]) & guess.masks[1]))
            return false;
    } else if (std::memcmp(p, guess.words, guess.length) != 0) {
        return false;
    }
    return !is_word(p[guess.length]);
}

// The rest of a quoted string from q, which stands after its opening quote
// or on an escape: unescapes onto out and answers the end, or null with
// bad_escape set or, for an open end, clear.
const char* match_quoted(const char* q, const char* end, std::string& out, bool& bad_escape)
{
    bad_escape = false;
    for (;;) {
        const char* run = q;
        while (q < end && *q != '"' && *q != '\\')
            ++q;
        // By length: the iterator form goes through the general replace.
        out.append(run, size_t(q - run));
        if (q >= end)
            return nullptr;
        if (*q == '"')
            return q + 1;
        if (q + 1 >= end) {
            bad_escape = true;
            return nullptr;
        }
        switch (q[1]) {
        case '"':
        case '\\': out.push_back(q[1]); q += 2; break;
        case 'n': out.push_back('\n'); q += 2; break;
        case 'r': out.push_back('\r'); q += 2; break;
        case 'x': {
            int high = q + 2 < end ? hex_value(q[2]) : -1;
            int low = high >= 0 && q + 3 < end ? hex_value(q[3]) : -1;
            if (low < 0) {
                bad_escape = true;
                return nullptr;
            }
            if (char byte = char(high * 16 + low))
                out.push_back(byte);
            q += 4;
            break;
        }
        default: bad_escape = true; return nullptr;
        }
    }
}

// Digits with saturation at the 64-bit limit; hexadecimal after "0x" (at most
// 16 digits). Null when no number stands at p.
const char* match_magnitude(const char* p, const char* end, uint64_t& out)
{
    if (p + 2 < end && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_value(p[2]) >= 0) {
        const char* q = p + 2;
        uint64_t v = 0;
        for (int n = 0; n < 16 && q < end && hex_value(*q) >= 0; ++n, ++q)
            v = v * 16 + uint64_t(hex_value(*q));
        out = v;
        return q;
    }
    if (p >= end || !is_digit(*p))
        return nullptr;
    // Up to 19 digits cannot pass the 64-bit limit: only longer runs test
    // for it, digit by digit.
    const char* q = p;
    uint64_t v = 0;
    const char* safe_end = end - p > 19 ? p + 19 : end;
    for (unsigned d; q < safe_end && (d = unsigned(uint8_t(*q)) - '0') < 10; ++q)
        v = v * 10 + d;
    bool saturated = false;
    for (; q < end && is_digit(*q); ++q) {
        uint64_t digit = uint64_t(*q - '0');
        if (saturated || v > (UINT64_MAX - digit) / 10)
            saturated = true;
        else
            v = v * 10 + digit;
    }
    out = saturated ? UINT64_MAX : v;
    return q;
}

const char* match_signed(const char* p, const char* end, int64_t& out)
{
    bool negative = false;
    const char* q = p;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    uint64_t magnitude;
    const char* after = match_magnitude(q, end, magnitude);
    if (!after)
        return nullptr;
    if (negative)
        out = magnitude >= (uint64_t(1) << 63) ? INT64_MIN : -int64_t(magnitude);
    else
        out = magnitude > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(magnitude);
    return after;
}

// The full grammar of reals, for what match_real's short form leaves.
__attribute__((noinline)) const char* match_real_general(const char* p, const char* end, float& out)
{
    if (p >= end)
        return nullptr;
    if (*p == '$') {
        out = 0.0f;
        return p + 1;
    }
    if (*p == '&') {
        if (end - p < 9)
            return nullptr;
        uint32_t bits = 0;
        for (int i = 1; i <= 8; ++i) {
            int h = hex_value(p[i]);
            if (h < 0)
                return nullptr;
            bits = bits * 16 + uint32_t(h);
        }
        std::memcpy(&out, &bits, sizeof out);
        return p + 9;
    }
    // One pass finds the number's extent and, for the common short
    // decimals, its value: a mantissa below 2^53 scaled by an exactly
    // representable power of ten rounds once, to the double the full
    // conversion gives. Other numbers go to the full conversion.
    const char* q = p;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-')
        ++q;
    // Digits past what 64 bits hold only mark the mantissa as too long.
    constexpr uint64_t mantissa_limit = (UINT64_MAX - 9) / 10;
    uint64_t mantissa = 0;
    bool too_long = false;
    int scale = 0;
    const char* digits = q;
    for (unsigned d; q < end && (d = unsigned(uint8_t(*q)) - '0') < 10; ++q) {
        if (mantissa <= mantissa_limit)
            mantissa = mantissa * 10 + d;
        else
            too_long = true;
    }
    const bool whole = q > digits;
    bool point = false;
    if (q < end && *q == '.' && (whole || (q + 1 < end && is_digit(q[1])))) {
        point = true;
        const char* fraction = ++q;
        for (unsigned d; q < end && (d = unsigned(uint8_t(*q)) - '0') < 10; ++q) {
            if (mantissa <= mantissa_limit)
                mantissa = mantissa * 10 + d;
            else
                too_long = true;
        }
        scale = -int(std::min<ptrdiff_t>(q - fraction, 100000));
    }
    if (!whole && !point)
        return nullptr;
    bool exponent = false;
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* r = q + 1;
        bool minus = false;
        if (r < end && (*r == '+' || *r == '-'))
            minus = *r++ == '-';
        if (r < end && is_digit(*r)) {
            int e = 0;
            for (; r < end && is_digit(*r); ++r)
                if (e <= 1000)
                    e = e * 10 + (*r - '0');
            scale += minus ? -e : e;
            q = r;
            exponent = true;
        }
    }
    const char* number_end = q;
    if ((point || exponent) && q < end && (*q == 'f' || *q == 'F'))
        ++q;
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!too_long && mantissa <= (uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
        double value = double(mantissa);
        value = scale < 0 ? value / powers[-scale] : value * powers[scale];
        out = float(negative ? -value : value);
        return q;
    }
    const char* first = *p == '+' ? p + 1 : p;
    double value = 0.0;
    auto [rest, error] = std::from_chars(first, number_end, value, std::chars_format::general);
    if (error != std::errc() || rest != number_end) {
        // Beyond the double range: the C library's answer (infinity or zero).
        std::string copy(first, number_end);
        value = std::strtod(copy.c_str(), nullptr);
    }
    out = float(value);
    return q;
}

// Most reals are short plain decimals ("1", "-12.5", "0.125"): at most 15
// digits in all, no exponent or suffix, and far enough from the end of the
// text that no character needs a bound test. Those are taken here with the
// very arithmetic of the general matcher, so they give the same bits;
// anything else goes there.
__attribute__((always_inline)) inline const char* match_real(const char* p, const char* end, float& out)
{
    constexpr ptrdiff_t reach = 20;  // sign, 15 digits, point and the character after
    constexpr int most_digits = 15;
    if (end - p < reach)
        return match_real_general(p, end, out);
    const char* q = p;
    const bool negative = *q == '-';
    q += negative;
    uint64_t mantissa = 0;
    int count = 0;
    for (unsigned d; count < most_digits && (d = unsigned(uint8_t(*q)) - '0') < 10; ++q, ++count)
        mantissa = mantissa * 10 + d;
    if (count == 0)
        return match_real_general(p, end, out);
    int fraction = 0;
    if (*q == '.') {
        ++q;
        for (unsigned d; count < most_digits && (d = unsigned(uint8_t(*q)) - '0') < 10; ++q, ++count, ++fraction)
            mantissa = mantissa * 10 + d;
    }
    switch (*q) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '.':
    case 'e':
    case 'E':
    case 'f':
    case 'F': return match_real_general(p, end, out);
    default: break;
    }
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double value = double(mantissa);
    value = fraction ? value / powers[fraction] : value * powers[0];
    out = float(negative ? -value : value);
    return q;
}

// "(" reals separated as the separators say ")". Blanks and comments may
// stand between the parts.
bool read_vector(unit_text_scanner_t& s, float* out, int n, bool quaternion)
{
    if (!single_char(s, '('))
        return false;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && !single_char(s, quaternion && i == 1 ? ';' : ','))
            return false;
        const char *p, *end;
        bool failed;
        if (!token_start(s, p, end, failed))
            return failed ? false : expecting_error(s);
        const char* after = match_real(p, end, out[i]);
        if (!after)
            return expecting_error(s);
        s.top()->position = after;
    }
    return single_char(s, ')');
}

bool read_index(unit_text_scanner_t& s)
{
    s.index = UINT64_MAX;
    s.index_given = false;
    s.index_append = false;
    const char *p, *end;
    bool failed;
    if (!token_start(s, p, end, failed))
        return failed ? false : expecting_error(s);
    if (*p != '[')
        return true;  // no brackets: a count entry, ":" follows
    const char* q = p + 1;
    while (q < end && is_blank(*q))
        ++q;
    if (q < end && *q == ']') {
        s.index_append = true;
        s.top()->position = q + 1;
        return true;
    }
    s.top()->position = p + 1;
    if (!token_start(s, p, end, failed))
        return failed ? false : expecting_error(s);
    if (!is_digit(*p))
        return expecting_error(s);
    uint64_t value = 0;
    bool saturated = false;
    for (; p < end && is_digit(*p); ++p) {
        uint64_t digit = uint64_t(*p - '0');
        if (saturated || value > (UINT64_MAX - digit) / 10)
            saturated = true;
        else
            value = value * 10 + digit;
    }
    s.top()->position = p;
    s.index = saturated ? UINT64_MAX : value;
    s.index_given = true;
    return single_char(s, ']');
}

// The word-like kinds: each skips to its token, matches it and leaves the
// position after it. A token that stands where the parser uses it (numbers,
// attribute names) is only marked; names the parser keeps are copied.
template <typename M>
bool read_token(unit_text_scanner_t& s, M&& match)
{
    const char *p, *end;
    bool failed;
    if (!token_start(s, p, end, failed))
        return failed ? false : expecting_error(s);
    s.closed = false;
    s.quoted = false;
    return match(p, end);
}

bool mark_token(unit_text_scanner_t& s, const char* p, const char* after, bool copy_text)
{
    if (!after)
        return expecting_error(s);
    s.token = p;
    s.token_length = size_t(after - p);
    if (copy_text)
        s.text.assign(p, after);
    s.top()->position = after;
    return true;
}

}  // namespace

namespace unit_text_detail {

bool read_char(unit_text_scanner_t& s, char c) { return single_char(s, c); }

bool read_index(unit_text_scanner_t& s) { return zarel::read_index(s); }

bool read_vector(unit_text_scanner_t& s, float* out, int n) { return zarel::read_vector(s, out, n, false); }

bool read_quaternion(unit_text_scanner_t& s)
{
    float q[4];
    if (!zarel::read_vector(s, q, 4, true))
        return false;
    s.quaternion = quat_t{q[0], q[1], q[2], q[3]};
    return true;
}

bool read_end_of_file(unit_text_scanner_t& s)
{
    if (skip_space(s) == skip_failed)
        return false;
    if (s.top()->position < s.top()->end)
        return expecting_error(s);
    return true;
}

bool read_magic(unit_text_scanner_t& s)
{
    return read_token(s, [&](const char* p, const char* end) {
        const bool magic =
            size_t(end - p) >= file_magic_length && std::memcmp(p, file_magic, file_magic_length) == 0;
        return mark_token(s, p, magic ? p + file_magic_length : nullptr, false);
    });
}

namespace {

// Either name the reader guessed, where it stands at p: taken as the token,
// with the position after it. Nothing changes when neither stands there.
__attribute__((always_inline)) inline bool take_guessed_name(unit_text_scanner_t& s, const char* p, const char* end)
{
    for (int32_t k = 0; k < 2; ++k) {
        const unit_text_name_guess_t* guess = s.guesses[k];
        if (guess && guess_stands_at(*guess, p, end)) {
            s.guessed = k;
            s.token = p;
            s.token_length = guess->length;
            s.top()->position = p + guess->length;
            return true;
        }
    }
    return false;
}

// The attribute name the reader guessed, after blanks and line ends only:
// most lines of a file. It is taken here without a call or a saved
// register; anything else (a comment, a directive, a closing bracket, a
// name not guessed) is left as it was for the full read, which skips again.
__attribute__((always_inline)) inline bool guessed_name_near(unit_text_scanner_t& s)
{
    unit_text_include_frame_t* frame = s.top();
    uint32_t lines = 0;
    const char* p = past_space(frame->position, lines);
    if (p >= frame->end || has_class(*p, cc_special) || !take_guessed_name(s, p, frame->end))
        return false;
    frame->line += lines;
    s.closed = false;
    s.quoted = false;
    return true;
}

__attribute__((noinline)) bool read_name_or_close_in_full(unit_text_scanner_t& s, bool type_name)
{
    return read_token(s, [&](const char* p, const char* end) {
        s.guessed = -1;
        if (*p == '}') {
            s.closed = true;
            s.top()->position = p + 1;
            return true;
        }
        if (!type_name && take_guessed_name(s, p, end))
            return true;
        return mark_token(s, p, match_identifier(p, end, type_name), false);
    });
}

}  // namespace

bool read_name_or_close(unit_text_scanner_t& s, bool type_name)
{
    return (!type_name && guessed_name_near(s)) || read_name_or_close_in_full(s, type_name);
}

bool read_unit_name(unit_text_scanner_t& s)
{
    return read_token(s, [&](const char* p, const char* end) {
        if (*p == '"') {
            const char* q = p + 1;
            while (q < end && is_name(*q))
                ++q;
            if (q < end && *q == '"') {
                s.token = p + 1;
                s.token_length = size_t(q - (p + 1));
                s.quoted = true;
                s.top()->position = q + 1;
                return true;
            }
            return expecting_error(s);
        }
        const char* after = p;
        while (after < end && is_name(*after))
            ++after;
        return mark_token(s, p, after == p ? nullptr : after, false);
    });
}

bool read_string_value(unit_text_scanner_t& s)
{
    return read_token(s, [&](const char* p, const char* end) {
        if (*p == '"') {
            // Most quoted strings hold no escape: they are taken where they
            // stand, with no copy.
            const char* run = p + 1;
            while (run < end && *run != '"' && *run != '\\')
                ++run;
            if (run < end && *run == '"') {
                s.string_text = p + 1;
                s.string_length = size_t(run - (p + 1));
                s.quoted = true;
                s.top()->position = run + 1;
                return true;
            }
            // The run before the first escape is already measured.
            s.value.assign(p + 1, size_t(run - (p + 1)));
            bool bad_escape;
            const char* q = match_quoted(run, end, s.value, bad_escape);
            if (!q) {
                if (!bad_escape) {
                    s.top()->position = end;
                    return expecting_error(s);
                }
                return error_as(s, utk_string_literal);
            }
            s.string_text = s.value.data();
            s.string_length = s.value.size();
            s.quoted = true;
            s.top()->position = q;
            return true;
        }
        const char* after = p;
        while (after < end && is_name(*after))
            ++after;
        if (after == p)
            return expecting_error(s);
        s.string_text = p;
        s.string_length = size_t(after - p);
        s.top()->position = after;
        return true;
    });
}

bool read_integral(unit_text_scanner_t& s)
{
    return read_token(
        s, [&](const char* p, const char* end) { return mark_token(s, p, match_signed(p, end, s.signed_value), false); });
}

bool read_unsigned(unit_text_scanner_t& s)
{
    return read_token(s, [&](const char* p, const char* end) {
        const char* after;
        if (keyword_at(p, end, "nilu")) {
            after = p + 4;
            s.unsigned_value = UINT64_MAX;
        } else if (keyword_at(p, end, "nil")) {
            after = p + 3;
            s.unsigned_value = UINT64_MAX;
        } else {
            after = match_magnitude(*p == '+' ? p + 1 : p, end, s.unsigned_value);
        }
        return mark_token(s, p, after, false);
    });
}

bool read_boolean(unit_text_scanner_t& s)
{
    return read_token(s, [&](const char* p, const char* end) {
        const char* q = *p == '"' ? p + 1 : p;
        // The words start with different letters: the first one picks the
        // only word that can stand there.
        struct word_t {
            std::string_view text;
            bool value;
        };
        static constexpr word_t words[] = {{"false", false}, {"true", true}, {"yes", true},
                                           {"no", false},    {"0", false},   {"1", true}};
        const char first = q < end ? char(*q | 0x20) : '\0';
        const word_t* w = std::find_if(std::begin(words), std::end(words),
                                       [first](const word_t& word) { return word.text[0] == first; });
        const char* after = nullptr;
        if (w != std::end(words) && keyword_at(q, end, w->text.data())) {
            const char* r = q + w->text.size();
            if (q == p || (r < end && *r == '"')) {
                s.boolean = w->value;
                after = q == p ? r : r + 1;
            }
        }
        return mark_token(s, p, after, false);
    });
}

bool read_real(unit_text_scanner_t& s)
{
    return read_token(
        s, [&](const char* p, const char* end) { return mark_token(s, p, match_real(p, end, s.real), false); });
}

bool read_enum(unit_text_scanner_t& s)
{
    return read_token(s, [&](const char* p, const char* end) {
        if (*p == '"') {
            const char* q = p + 1;
            while (q < end && is_word(*q))
                ++q;
            if (q < end && *q == '"') {
                s.text.assign(p + 1, q);
                s.enum_is_name = true;
                s.top()->position = q + 1;
                return true;
            }
            return expecting_error(s);
        }
        // A run of name characters that is wholly a number is a number.
        const char* q = p;
        while (q < end && is_word(*q))
            ++q;
        int64_t number;
        const char* numeric = match_signed(p, end, number);
        const char* after = nullptr;
        if (numeric && numeric >= q) {
            s.signed_value = number;
            s.enum_is_name = false;
            after = numeric;
        } else if (q > p) {
            s.enum_is_name = true;
            after = q;
        }
        return mark_token(s, p, after, true);
    });
}

bool expected_kind_error(unit_text_scanner_t& s) { return expecting_error(s); }

}  // namespace unit_text_detail


const char* unit_token_kind_name(unit_token_kind_t kind)
{
    static const char* const names[] = {
        "valid input",
        "file magic value",
        "'{'",
        "'}'",
        "':'",
        "unit type name or closing bracket",
        "attribute name or closing bracket",
        "unit name",
        "index",
        "string value",
        "string literal",
        "integral value",
        "integer number",
        "unsigned value",
        "positive integer number",
        "Boolean value",
        "real number",
        "2D vector",
        "3D vector",
        "4D vector",
        "quaternion",
        "enum value",
        "end of file",
        "include file name",
    };
    return kind <= utk_include_file_name ? names[kind] : "valid input";
}

unit_text_name_guess_t::unit_text_name_guess_t(const char* name)
{
    static_assert(std::endian::native == std::endian::little, "the words hold the name's first byte lowest");
    if (!name)
        return;
    const size_t n = std::strlen(name);
    if (n == 0 || n > sizeof words || match_identifier(name, name + n, false) != name + n)
        return;
    std::memcpy(words, name, n);
    masks[0] = n >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
    masks[1] = n >= 16 ? ~uint64_t(0) : n > 8 ? (uint64_t(1) << (8 * (n - 8))) - 1 : 0;
    length = uint32_t(n);
}

unit_text_scanner_t::unit_text_scanner_t(const char* name, uint32_t device, const char* text, size_t length)
    : file_name(name ? name : ""), device_type(device)
{
    auto frame = std::make_unique<unit_text_include_frame_t>();
    frame->path = file_name;
    frame->start = frame->position = text;
    frame->end = text + length;
    top_ = frame.get();
    frames_.push_back(std::move(frame));
}

unit_text_scanner_t::~unit_text_scanner_t() = default;

void unit_text_scanner_t::push(std::unique_ptr<unit_text_include_frame_t> frame)
{
    frame->including = top();
    top_ = frame.get();
    frames_.push_back(std::move(frame));
}

void unit_text_scanner_t::pop()
{
    frames_.pop_back();
    top_ = frames_.empty() ? nullptr : frames_.back().get();
}

void unit_text_error_prefix(const unit_text_scanner_t& s)
{
    const unit_text_include_frame_t* frame = s.top();
    if (frame->including == nullptr && frame->position >= frame->end) {
        log_error("[unit] File '%s':", s.file_name.c_str());
        return;
    }
    log_error("[unit] File '%s', line %u:", frame->path.c_str(), frame->line);
    for (const unit_text_include_frame_t* f = frame; f->including; f = f->including)
        log_error("Included at '%s', line %u:", f->including->path.c_str(), f->directive_line);
}

bool unit_text_include(unit_text_scanner_t& s, const char* name)
{
    unit_text_include_frame_t* including = s.top();
    std::string path;
    if (name[0] == '/') {
        if (s.device_type != FS_DEVICE_ROOT) {
            unit_text_error_prefix(s);
            log_error("Could not include a file, absolute paths are forbidden: '%s'.", name);
            return false;
        }
        path = name;
    } else {
        size_t cut = including->path.find_last_of("/\\");
        if (cut != std::string::npos)
            path.assign(including->path, 0, cut + 1);
        path += name;
    }
    // A file that includes itself, directly or through others, would never end.
    for (const unit_text_include_frame_t* f = including; f; f = f->including) {
        if (f->path == path) {
            unit_text_error_prefix(s);
            log_error("[unit] Include cycle: the file '%s' is already being read.", path.c_str());
            return false;
        }
    }
    if (s.depth() >= unit_text_scanner_t::max_include_depth) {
        unit_text_error_prefix(s);
        log_error("[unit] Includes nested deeper than %u files: '%s'.", unit_text_scanner_t::max_include_depth,
                  path.c_str());
        return false;
    }
    std::unique_ptr<file_t> file = fs_open(path.c_str(), FS_OPEN_READ, s.device_type);
    if (!file) {
        unit_text_error_prefix(s);
        log_error("Failed to open the file '%s'.", path.c_str());
        return false;
    }
    uint64_t size = file->get_size();
    if (size >= largest_text_bytes) {
        log_error("[unit] Error while reading units from file '%s'. (Size %llu too big!)", path.c_str(),
                  (unsigned long long)size);
        return false;
    }
    if (s.files_included >= s.include_file_limit || size > s.include_byte_limit - s.bytes_included) {
        unit_text_error_prefix(s);
        log_error("[unit] The includes of '%s' exceed %u files or %llu bytes: '%s' is not read.", s.file_name.c_str(),
                  s.include_file_limit, (unsigned long long)s.include_byte_limit, path.c_str());
        return false;
    }
    ++s.files_included;
    s.bytes_included += size;
    auto frame = std::make_unique<unit_text_include_frame_t>();
    frame->owned_text.resize(size_t(size) + 2, '\0');
    if (size && !read_at_position(file.get(), frame->owned_text.data(), size, 0)) {
        log_error("[unit] Error while reading units from file '%s'.", path.c_str());
        return false;
    }
    frame->path = path;
    frame->directive_line = including->line - 1;
    frame->start = frame->position = frame->owned_text.data();
    frame->end = frame->start + size;
    s.push(std::move(frame));
    return true;
}

}  // namespace zarel
