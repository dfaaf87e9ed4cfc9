// The .font text: scanner rules and LALR(1) grammar, and the actions that
// fill a font_t line by line.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/font.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "zlcore/parsing/lalr_table.h"
#include "zlcore/parsing/scan_rules.h"

namespace zarel {

namespace {

// Terminals count from 0, so font_terminal_count (10) is also the value of the first nonterminal.
// next() hands these values to the parser, which is why the codes it keeps to itself are negative.
enum font_terminal_t : int32_t {
    F_END = 0,
    TK_KERN, TK_VSPAN, TK_LSPACING, TK_IMAGE, TK_CHAR, TK_INT, TK_MATERIAL,
    T_COMMA, F_COLON,
    font_terminal_count
};

enum font_nonterminal_t : int32_t {
    N_INPUT = font_terminal_count, N_PARAM_LINES, N_CHAR_LINES, N_KERN_LINES, N_VSPAN_LINE, N_LSPACING_LINE,
    N_IMAGE_LINE, N_CHAR_LINE, N_KERN_LINE,
    font_symbol_count
};

// Each value is the position of a production in font_table(), counted from 0: R_VSPAN is 10, the
// eleventh entry there. Nothing else ties the two lists together, so a production added, removed
// or moved needs the same edit here, or reduce() would run the wrong action.
enum font_rule_t : int32_t {
    R_INPUT, R_INPUT_KERN, R_PARAMS_EMPTY, R_PARAMS_VSPAN, R_PARAMS_LSPACING, R_PARAMS_IMAGE, R_CHARS_ONE,
    R_CHARS_MORE, R_KERNS_ONE, R_KERNS_MORE, R_VSPAN, R_LSPACING, R_IMAGE, R_CHAR, R_KERN,
};

// Parameter lines come first, in any order, then at least one char line, then optional kern lines.
// Line feeds are no part of the grammar, so an entry may spread over several text lines. The char
// and kern lists recurse on the right, so their lines stay on the parser stack until the list
// ends.
const lalr_table_t& font_table()
{
    static const lalr_table_t table = lalr_build(font_terminal_count, font_symbol_count, N_INPUT, {
        {N_INPUT, {N_PARAM_LINES, N_CHAR_LINES}},
        {N_INPUT, {N_PARAM_LINES, N_CHAR_LINES, N_KERN_LINES}},
        {N_PARAM_LINES, {}},
        {N_PARAM_LINES, {N_PARAM_LINES, N_VSPAN_LINE}},
        {N_PARAM_LINES, {N_PARAM_LINES, N_LSPACING_LINE}},
        {N_PARAM_LINES, {N_PARAM_LINES, N_IMAGE_LINE}},
        {N_CHAR_LINES, {N_CHAR_LINE}},
        {N_CHAR_LINES, {N_CHAR_LINE, N_CHAR_LINES}},
        {N_KERN_LINES, {N_KERN_LINE}},
        {N_KERN_LINES, {N_KERN_LINE, N_KERN_LINES}},
        {N_VSPAN_LINE, {TK_VSPAN, F_COLON, TK_INT}},
        {N_LSPACING_LINE, {TK_LSPACING, F_COLON, TK_INT}},
        {N_IMAGE_LINE, {TK_IMAGE, F_COLON, TK_MATERIAL}},
        {N_CHAR_LINE, {TK_CHAR, T_COMMA, TK_INT, T_COMMA, TK_INT, T_COMMA, TK_INT, T_COMMA, TK_INT, T_COMMA, TK_INT,
                       T_COMMA, TK_INT, T_COMMA, TK_INT}},
        {N_KERN_LINE, {TK_KERN, F_COLON, TK_CHAR, T_COMMA, TK_CHAR, T_COMMA, TK_INT}},
    });
    if (!table.conflicts.empty())
        ZL_FATAL("the font grammar is not LALR(1)");
    return table;
}

// Codes private to the scanner: next() uses up all five itself. char_code becomes TK_CHAR once its
// number has passed the range test.
constexpr int32_t count_line = -1;
constexpr int32_t skip = -2;
constexpr int32_t comment = -3;
constexpr int32_t char_code = -4;
constexpr int32_t unknown = -5;

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

// Only the input is folded, so word must be in lower case. 0 means no match. The byte after the
// word is not looked at: "kern5" matches with length 4.
size_t match_keyword(const uint8_t* at, const uint8_t* end, const char* word)
{
    const size_t n = std::strlen(word);
    if (size_t(end - at) < n)
        return 0;
    for (size_t i = 0; i < n; ++i)
        if (lower(at[i]) != uint8_t(word[i]))
            return 0;
    return n;
}

size_t match_kern(const uint8_t* at, const uint8_t* end) { return match_keyword(at, end, "kern"); }
size_t match_vspan(const uint8_t* at, const uint8_t* end) { return match_keyword(at, end, "vert_span"); }
size_t match_lspacing(const uint8_t* at, const uint8_t* end) { return match_keyword(at, end, "line_spacing"); }
size_t match_image(const uint8_t* at, const uint8_t* end) { return match_keyword(at, end, "image"); }

// The line feed is not a blank here: it has its own rule, which keeps the line count right.
size_t match_blanks(const uint8_t* at, const uint8_t* end)
{
    const uint8_t* p = at;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    return size_t(p - at);
}

// [+-]?[0-9]+
size_t match_int(const uint8_t* at, const uint8_t* end)
{
    const uint8_t* p = at;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const uint8_t* digits = p;
    while (p < end && is_digit(*p))
        ++p;
    return p == digits ? 0 : size_t(p - at);
}

// $[0-9]+
size_t match_char(const uint8_t* at, const uint8_t* end)
{
    if (*at != '$')
        return 0;
    const uint8_t* p = at + 1;
    while (p < end && is_digit(*p))
        ++p;
    return p == at + 1 ? 0 : size_t(p - at);
}

// A comment ends after its line feed, or at the end of the file. A material
// name that starts with '#' wins over the comment: the scanner asks for names
// before it consults these rules.
size_t match_comment(const uint8_t* at, const uint8_t* end)
{
    if (*at != '#')
        return 0;
    const uint8_t* feed = std::find(at, end, uint8_t('\n'));
    return feed == end ? size_t(end - at) : size_t(feed - at) + 1;
}

bool is_name_byte(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '#' || c == '$' || c == '-' ||
           c == '.' || c == '/' || c == '_';
}

// Takes one byte whatever it is, so a scan before the end of the text finds a rule and moves on.
// The comma, colon and line feed rules match one byte too, so this one stands last and has to lose
// such ties.
size_t font_match_any(const uint8_t*, const uint8_t*) { return 1; }

const scan_rule_t font_rules[] = {
    {nullptr, match_blanks, skip, 0},
    {nullptr, match_kern, TK_KERN, 0},
    {nullptr, match_vspan, TK_VSPAN, 0},
    {nullptr, match_lspacing, TK_LSPACING, 0},
    {nullptr, match_image, TK_IMAGE, 0},
    {nullptr, match_int, TK_INT, 0},
    {nullptr, match_char, char_code, 0},
    {"\n", nullptr, count_line, 0},
    {nullptr, match_comment, comment, 0},
    {",", nullptr, T_COMMA, 0},
    {":", nullptr, F_COLON, 0},
    {nullptr, font_match_any, unknown, 0},
};

struct font_value_t {
    int64_t number = 0;
    std::string text;
};

constexpr size_t max_material_name = 255;
// A run of junk is shown by its start only.
constexpr size_t max_stray_shown = 64;

// State of one parse, shared by next(), which supplies the tokens, and reduce(), which acts on
// finished rules. Text and file name are kept as pointers, so they must outlive it.
struct font_context_t {
    font_context_t(font_t& out, const uint8_t* text, size_t length, const char* name)
        : font(out), at(text), end(text + length), file_name(name ? name : "")
    {
    }

    font_t& font;
    const uint8_t* at;
    const uint8_t* end;
    const char* file_name;
    int32_t line = 1;
    std::string last_token;
    // The run of name bytes around the scan position and its last ".mat".
    const uint8_t* name_first = nullptr;
    const uint8_t* name_end = nullptr;
    const uint8_t* material_end = nullptr;
    // Stray bytes not reported yet.
    const uint8_t* stray_first = nullptr;
    const uint8_t* stray_end = nullptr;

    int32_t next(font_value_t& value)
    {
        for (;;) {
            // A material name, when one starts here, is the longest match of
            // all rules (every other token is shorter or holds no '.').
            size_t length = material_length();
            int32_t token = TK_MATERIAL;
            if (!length) {
                const scan_match_t match = scan_longest(font_rules, std::size(font_rules), at, end);
                if (!match.rule) {
                    report_stray_bytes();
                    last_token.clear();
                    return F_END;
                }
                length = match.length;
                token = match.rule->token;
            }
            const uint8_t* start = at;
            at += length;
            if (token == unknown) {
                if (!stray_first)
                    stray_first = start;
                stray_end = at;
                continue;
            }
            // Must come before the switch: a line feed or comment raises line there, and the
            // message has to name the line the junk was on.
            if (token != skip)
                report_stray_bytes();
            // The copy ends in a null byte, where strtoull and strtoll can stop; the input itself
            // is bounded only by end.
            const std::string text(reinterpret_cast<const char*>(start), length);
            switch (token) {
            case count_line:
                ++line;
                continue;
            case skip:
                continue;
            case comment:
                if (text.back() == '\n')
                    ++line;
                continue;
            case char_code: {
                // Very long digit runs saturate, so they are refused as well.
                errno = 0;
                const unsigned long long code = std::strtoull(text.c_str() + 1, nullptr, 10);
                // Only 0 to 255 index a glyph. A refused code is dropped, not replaced, so in
                // "$300,1" the parser next gets a comma that no rule allows there.
                if (code >= 256 || errno == ERANGE) {
                    log_error("[font scan] bad character code : '%s' at line %d", text.c_str(), line);
                    continue;
                }
                last_token = text;
                value.number = int64_t(code);
                return TK_CHAR;
            }
            case TK_INT:
                // Automatic base: a leading 0 is octal. Out-of-range values
                // saturate; only their low bits are used anyway.
                value.number = std::strtoll(text.c_str(), nullptr, 0);
                break;
            case TK_MATERIAL:
                value.text = text.substr(0, max_material_name);
                break;
            default:
                break;
            }
            last_token = text;
            return token;
        }
    }

    // The longest name ending in ".mat" from here. Every position inside one
    // run of name bytes shares the run's end and its last ".mat", so both are
    // found once per run: junk of any length is scanned in linear time.
    size_t material_length()
    {
        if (at >= end || !is_name_byte(*at))
            return 0;
        if (at < name_first || at >= name_end) {
            name_first = at;
            name_end = at;
            while (name_end < end && is_name_byte(*name_end))
                ++name_end;
            material_end = nullptr;
            // Searches backwards, so the first hit is the last ".mat". From the start of "a.mat.b"
            // the run has 7 bytes, the hit ends at offset 5 and the name is "a.mat"; the ".b" left
            // over is stray.
            for (const uint8_t* p = name_end; p - at >= 4 && !material_end; --p)
                if (match_keyword(p - 4, p, ".mat") == 4)
                    material_end = p;
        }
        // At least one byte must precede ".mat", hence 5. Once the scan has passed the run's last
        // ".mat", the difference is zero or negative and fails the same test.
        return material_end && material_end - at >= 5 ? size_t(material_end - at) : 0;
    }

    // Stray bytes of one line, with the blanks between them, make one message.
    void report_stray_bytes()
    {
        if (!stray_first)
            return;
        const size_t length = size_t(stray_end - stray_first);
        std::string text(reinterpret_cast<const char*>(stray_first), std::min(length, max_stray_shown));
        if (length > max_stray_shown)
            text += "...";
        log_error("[font scan] unknown token : '%s' at line %d", text.c_str(), line);
        stray_first = nullptr;
    }

    // Each failure is logged and the image skipped without using a slot, so the images after it
    // move down by one and the parse goes on.
    void add_material(const std::string& name)
    {
        if (font.material_count >= font_material_slots) {
            log_error("[font parse] '%s' line %d : more than %u images, '%s' ignored", file_name, line,
                      font_material_slots, name.c_str());
            return;
        }
        memory_manager_t* manager = current_memory_manager();
        if (!manager) {
            log_error("[font parse] '%s' line %d : no memory manager for '%s'", file_name, line, name.c_str());
            return;
        }
        resource_request_t request;
        request.mode = 2;
        request.name = name.c_str();
        c_item_t* item = manager->get_resource(request);
        if (!item) {
            log_error("[font parse] '%s' line %d : material '%s' cannot be had", file_name, line, name.c_str());
            return;
        }
        font.materials[font.material_count++].assign(item);
    }

    // Keeps the pairs of one first glyph side by side in kern_pairs, with first_kern and last_kern
    // as the inclusive ends. Both point into the array, which must not move while they are in use.
    void add_kerning(uint8_t first, uint8_t second, int64_t amount)
    {
        font_glyph_t& glyph = font.glyphs[first];
        const uint32_t n = font.kern_count;
        if (n == font_kern_capacity) {
            log_error("[font parse] '%s' %s - token [%s] at line %d", file_name, "kerning table too small",
                      last_token.c_str(), line);
            return;
        }
        font_kern_pair_t* entry = &font.kern_pairs[n];
        // The new entry must directly follow the glyph's last one. For first glyphs 65, 65, 66, 65
        // the fourth pair would land at index 3 while glyph 65 ended at index 1, so it is refused
        // and kern_count stays 3.
        if (glyph.last_kern && glyph.last_kern + 1 != entry) {
            log_error("[font parse] line %d : kerning info in mixed order", line);
            return;
        }
        if (!glyph.first_kern)
            glyph.first_kern = entry;
        glyph.last_kern = entry;
        *entry = {second, int8_t(uint8_t(amount))};
        font.kern_count = n + 1;
    }

    // rhs counts every symbol of the rule, punctuation included, so the number in "vert_span : 20"
    // is rhs[2]. Problems met by the actions are logged and do not stop the parse.
    bool reduce(int32_t rule, font_value_t* rhs, font_value_t&)
    {
        switch (rule) {
        case R_VSPAN:
            font.vertical_span = uint8_t(rhs[2].number);
            break;
        case R_LSPACING:
            // Keeps the low eight bits and reads them as signed: -2 becomes 254 and then -2 again,
            // while 200 becomes -56.
            font.line_spacing = int8_t(uint8_t(rhs[2].number));
            break;
        case R_IMAGE:
            add_material(rhs[2].text);
            break;
        // Values sit at the even places, commas at the odd ones: "$65,0,16,9,12,0,1,10" fills
        // glyph 65 with s0 0, t0 16, size 9 by 12, offsets 0 and 1, advance 10. A second line for
        // the same code overwrites these fields.
        case R_CHAR: {
            font_glyph_t& glyph = font.glyphs[uint8_t(rhs[0].number)];
            glyph.s0 = float(rhs[2].number);
            glyph.t0 = float(rhs[4].number);
            glyph.width = uint16_t(rhs[6].number);
            glyph.height = uint16_t(rhs[8].number);
            glyph.x_offset = int16_t(uint16_t(rhs[10].number));
            glyph.y_offset = int16_t(uint16_t(rhs[12].number));
            glyph.advance = int16_t(uint16_t(rhs[14].number));
            glyph.defined = 1;
            break;
        }
        case R_KERN:
            add_kerning(uint8_t(rhs[2].number), uint8_t(rhs[4].number), rhs[6].number);
            break;
        default:
            break;
        }
        return true;
    }
};

}  // namespace

// Empty text is refused, as the grammar requires a char line. The actions write straight into font
// while parsing, so after false it may be partly filled, and material and kerning counts already
// in it are added to, not reset.
bool font_parse_text(font_t& font, const char* text, size_t length, const char* file_name)
{
    if (!text && length)
        return false;
    font_context_t context(font, reinterpret_cast<const uint8_t*>(text), length, file_name);
    const lalr_result_t result = lalr_parse<font_value_t>(
        font_table(), [&](font_value_t& value) { return context.next(value); },
        [&](int32_t rule, font_value_t* rhs, font_value_t& out) { return context.reduce(rule, rhs, out); });
    if (result == lalr_accepted)
        return true;
    log_error("[font parse] '%s' %s - token [%s] at line %d", context.file_name,
              result == lalr_stack_overflow ? "parser stack overflow" : "syntax error", context.last_token.c_str(),
              context.line);
    return false;
}

}  // namespace zarel
