// Scanner and parser of effect files. The parse state lives in one context
// per parse; the tables are built once from the grammar below.
#include <algorithm>
#include <string>

#include "render/effect_file.h"
#include "system/log.h"
#include "zlcore/parsing/lalr_table.h"
#include "zlcore/parsing/scan_rules.h"

namespace zarel {

namespace {

// Terminals: 0 is the end of input; the named tokens keep their order.
enum rfx_terminal_t : int32_t {
    T_END = 0,
    TK_EFFECT, TK_CLASS, TK_TECHNIQUE, TK_TECHNIQUE_COUNT, TK_PREDICATE, TK_SEMANTICS, TK_STATE_SETUP,
    TK_TEXTURE_SETUP, TK_VERTEX_SETUP, TK_FRAGMENT_SETUP, TK_RENDER, TK_PATH, TK_PATH_ENUM, TK_PASS,
    TK_PASS_COUNT, TK_FLAGS, TK_STRING, TK_NUMBER,
    T_COLON, T_OPEN, T_CLOSE,
    terminal_count
};

enum rfx_nonterminal_t : int32_t {
    // Numbering goes on where the terminals stop (N_EFFECT is 22), so one integer names either
    // kind of symbol in the rules.
    N_EFFECT = terminal_count, N_RENDER, N_CLASS, N_FLAGS, N_TECHNIQUE_COUNT, N_TECHNIQUE_LIST, N_TECHNIQUE,
    N_TECHNIQUE_START, N_TECHNIQUE_BODY, N_PREDICATE, N_CONDITION_LIST, N_CONDITION, N_PATH, N_PASS_LIST,
    N_PASS_COUNT, N_PASSES, N_PASS, N_PASS_DATA_LIST, N_PASS_DATA, N_NUM,
    symbol_count
};

// The grammar, one rule a line; the reduce actions use the same order.
enum rfx_rule_t : int32_t {
    // reduce() gets a rule's position in the table below as its number: R_DATA_SEMANTICS is 25,
    // the 26th row. A rule added or moved there must move here too, or actions run for the wrong
    // rules.
    R_EFFECT, R_RENDER_FLAGS, R_RENDER, R_CLASS, R_FLAGS, R_TECHNIQUE_COUNT, R_TECHNIQUE_LIST_ONE,
    R_TECHNIQUE_LIST_MORE, R_TECHNIQUE, R_TECHNIQUE_START, R_TECHNIQUE_BODY, R_PREDICATE, R_CONDITION_LIST_ONE,
    R_CONDITION_LIST_MORE, R_CONDITION_STRING, R_CONDITION_PATH, R_PATH, R_PASS_LIST_EMPTY, R_PASS_LIST,
    R_PASS_COUNT, R_PASSES_EMPTY, R_PASSES_MORE, R_PASS, R_PASS_DATA_LIST_EMPTY, R_PASS_DATA_LIST_MORE,
    R_DATA_SEMANTICS, R_DATA_CLASS, R_DATA_STATE, R_DATA_TEXTURE, R_DATA_VERTEX, R_DATA_FRAGMENT, R_NUM,
};

const lalr_table_t& rfx_table()
{
    // Built on the first call and shared by later parses. The grammar fixes the order of a file:
    // class, optional flags, technique count, then at least one technique, whose predicate comes
    // before its passes. Within a pass the fields may come in any order or be left out.
    static const lalr_table_t table = lalr_build(terminal_count, symbol_count, N_EFFECT, {
        {N_EFFECT, {TK_EFFECT, TK_STRING, T_OPEN, N_RENDER, T_CLOSE}},
        {N_RENDER, {TK_RENDER, T_OPEN, N_CLASS, N_FLAGS, N_TECHNIQUE_COUNT, N_TECHNIQUE_LIST, T_CLOSE}},
        {N_RENDER, {TK_RENDER, T_OPEN, N_CLASS, N_TECHNIQUE_COUNT, N_TECHNIQUE_LIST, T_CLOSE}},
        {N_CLASS, {TK_CLASS, T_COLON, TK_STRING}},
        {N_FLAGS, {TK_FLAGS, T_COLON, N_NUM}},
        {N_TECHNIQUE_COUNT, {TK_TECHNIQUE_COUNT, T_COLON, N_NUM}},
        {N_TECHNIQUE_LIST, {N_TECHNIQUE}},
        {N_TECHNIQUE_LIST, {N_TECHNIQUE_LIST, N_TECHNIQUE}},
        {N_TECHNIQUE, {TK_TECHNIQUE, N_TECHNIQUE_START, T_OPEN, N_TECHNIQUE_BODY, T_CLOSE}},
        {N_TECHNIQUE_START, {}},
        {N_TECHNIQUE_BODY, {N_PREDICATE, N_PASS_LIST}},
        {N_PREDICATE, {TK_PREDICATE, T_OPEN, N_CONDITION_LIST, T_CLOSE}},
        {N_CONDITION_LIST, {N_CONDITION}},
        {N_CONDITION_LIST, {N_CONDITION_LIST, N_CONDITION}},
        {N_CONDITION, {TK_STRING}},
        {N_CONDITION, {TK_PATH, T_COLON, N_PATH}},
        {N_PATH, {TK_PATH_ENUM}},
        {N_PASS_LIST, {}},
        {N_PASS_LIST, {N_PASS_COUNT, N_PASSES}},
        {N_PASS_COUNT, {TK_PASS_COUNT, T_COLON, N_NUM}},
        {N_PASSES, {}},
        {N_PASSES, {N_PASSES, N_PASS}},
        {N_PASS, {TK_PASS, T_OPEN, N_PASS_DATA_LIST, T_CLOSE}},
        {N_PASS_DATA_LIST, {}},
        {N_PASS_DATA_LIST, {N_PASS_DATA_LIST, N_PASS_DATA}},
        {N_PASS_DATA, {TK_SEMANTICS, T_COLON, TK_STRING}},
        {N_PASS_DATA, {TK_CLASS, T_COLON, TK_STRING}},
        {N_PASS_DATA, {TK_STATE_SETUP, T_COLON, TK_STRING}},
        {N_PASS_DATA, {TK_TEXTURE_SETUP, T_COLON, TK_STRING}},
        {N_PASS_DATA, {TK_VERTEX_SETUP, T_COLON, TK_STRING}},
        {N_PASS_DATA, {TK_FRAGMENT_SETUP, T_COLON, TK_STRING}},
        {N_NUM, {TK_NUMBER}},
    });
    if (!table.conflicts.empty())
        ZL_FATAL("the effect file grammar is not LALR(1)");
    return table;
}

// Negative, so that neither can be taken for a terminal; next() swallows both and the parser never
// sees them.
constexpr int32_t skip_newline = -1;
constexpr int32_t skip_byte = -2;

// Returns the length with both quotes, so "ab" gives 4. There are no escapes: the next quote
// closes the string. Without one the answer is 0, the opening quote falls to match_any, and the
// words after it scan as ordinary tokens. Needs at least one readable byte.
size_t match_string(const uint8_t* at, const uint8_t* end)
{
    if (*at != '"')
        return 0;
    const void* close = std::find(at + 1, end, uint8_t('"'));
    return close == end ? 0 : size_t(static_cast<const uint8_t*>(close) - at) + 1;
}

// Takes no sign: in -5 the minus is skipped as a stray byte and the number read is 5. No digit
// gives 0, which is no match.
size_t match_digits(const uint8_t* at, const uint8_t* end)
{
    const uint8_t* p = at;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    return size_t(p - at);
}

size_t match_any(const uint8_t*, const uint8_t*) { return 1; }

// The longest match wins, so technique_count is not read as technique. No rule asks for a word
// boundary: passes scans as pass, and match_any then skips the e and the s. Keep match_any last,
// since a colon or a brace matches it at the same length.
const scan_rule_t rfx_rules[] = {
    {"\n", nullptr, skip_newline, 0},
    {"effect", nullptr, TK_EFFECT, 0},
    {"class", nullptr, TK_CLASS, 0},
    {"flags", nullptr, TK_FLAGS, 0},
    {"render", nullptr, TK_RENDER, 0},
    {"technique_count", nullptr, TK_TECHNIQUE_COUNT, 0},
    {"technique", nullptr, TK_TECHNIQUE, 0},
    {"predicate", nullptr, TK_PREDICATE, 0},
    {"path", nullptr, TK_PATH, 0},
    {"pass_count", nullptr, TK_PASS_COUNT, 0},
    {"pass", nullptr, TK_PASS, 0},
    {"semantics", nullptr, TK_SEMANTICS, 0},
    {"state_setup", nullptr, TK_STATE_SETUP, 0},
    {"vertex_setup", nullptr, TK_VERTEX_SETUP, 0},
    {"fragment_setup", nullptr, TK_FRAGMENT_SETUP, 0},
    {"texture_setup", nullptr, TK_TEXTURE_SETUP, 0},
    {"arb2", nullptr, TK_PATH_ENUM, gfx_path_arb2},
    {"arb3", nullptr, TK_PATH_ENUM, gfx_path_arb3},
    {"nv4x", nullptr, TK_PATH_ENUM, gfx_path_nv4x},
    {"gp4x", nullptr, TK_PATH_ENUM, gfx_path_gp4x},
    {"gp5x", nullptr, TK_PATH_ENUM, gfx_path_gp5x},
    {"glsl", nullptr, TK_PATH_ENUM, gfx_path_glsl},
    {"sm20", nullptr, TK_PATH_ENUM, gfx_path_sm20},
    {"sm2x", nullptr, TK_PATH_ENUM, gfx_path_sm2x},
    {"sm3x", nullptr, TK_PATH_ENUM, gfx_path_sm3x},
    {"sm4x", nullptr, TK_PATH_ENUM, gfx_path_sm4x},
    {"sm5x", nullptr, TK_PATH_ENUM, gfx_path_sm5x},
    {"hlsl", nullptr, TK_PATH_ENUM, gfx_path_hlsl},
    {nullptr, match_string, TK_STRING, 0},
    {nullptr, match_digits, TK_NUMBER, 0},
    {":", nullptr, T_COLON, 0},
    {"{", nullptr, T_OPEN, 0},
    {"}", nullptr, T_CLOSE, 0},
    {nullptr, match_any, skip_byte, 0},
};

constexpr size_t max_string = 255;

// Unsigned with the base taken from the text: a leading zero is octal and
// stops at the first 8 or 9. Values beyond 32 bits saturate.
uint32_t number_value(const uint8_t* at, size_t length)
{
    // A lone 0 stays decimal. Traced: 0178 is octal, runs through 0, 1 and 15, and stops at the 8,
    // so the answer is 15.
    const uint32_t base = (length > 1 && at[0] == '0') ? 8 : 10;
    uint64_t value = 0;
    for (size_t i = 0; i < length && at[i] - '0' < int(base); ++i) {
        value = value * base + uint32_t(at[i] - '0');
        // Checked after each digit, so the 64-bit value cannot wrap: 4294967296 passes the limit
        // at its last digit and returns 0xFFFFFFFF.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return uint32_t(value);
}

struct rfx_value_t {
    uint32_t number = 0;
    std::string text;
};

// Room asked for ahead of time is a hint only: a count stated in a file may
// be anything, so the hint is capped and the arrays grow as usual.
constexpr uint32_t max_reserve = 64;

// next() cuts tokens from the text; reduce() fills a pass, copies it into the technique when it
// closes, and copies the technique into the record in the same way.
struct rfx_context_t {
    rfx_context_t(rfx_record_t& out, const char* file_name, const uint8_t* text, size_t length)
        : record(out), name(file_name), at(text), end(text + length)
    {
    }

    rfx_record_t& record;
    const char* name;
    const uint8_t* at;
    const uint8_t* end;
    int32_t line = 1;
    std::string last_token;
    // The message when the grammar refuses a token; reduce() replaces it before it returns false.
    const char* error = "syntax error";
    rfx_technique_t technique;
    rfx_pass_t pass;

    int32_t next(rfx_value_t& value)
    {
        for (;;) {
            const scan_match_t match = scan_longest(rfx_rules, std::size(rfx_rules), at, end);
            // match_any takes whatever byte is left, so no match means the end of the text.
            if (!match.rule) {
                last_token.clear();
                return T_END;
            }
            const uint8_t* start = at;
            at += match.length;
            if (match.rule->token == skip_newline) {
                ++line;
                continue;
            }
            if (match.rule->token == skip_byte)
                continue;
            last_token.assign(reinterpret_cast<const char*>(start), std::min(match.length, max_string + 2));
            if (match.rule->token == TK_STRING)
                value.text.assign(reinterpret_cast<const char*>(start) + 1, std::min(match.length - 2, max_string));
            else if (match.rule->token == TK_NUMBER)
                value.number = number_value(start, match.length);
            else
                value.number = uint32_t(match.rule->value);
            return match.rule->token;
        }
    }

    // Acts on a finished rule; rhs counts its right-hand symbols from 0, so in class : "x" the
    // string is rhs[2]. False stops the parse. R_NUM and R_PATH have no case, yet other rules read
    // their number: that relies on lalr_parse passing the first symbol's value on as the result.
    bool reduce(int32_t rule, rfx_value_t* rhs, rfx_value_t& result)
    {
        switch (rule) {
        case R_RENDER_FLAGS:
        case R_RENDER: {
            const bool with_flags = rule == R_RENDER_FLAGS;
            // The optional flags shift the count by one: render, brace, class, flags, count puts
            // it at 4, and without flags it is at 3.
            const uint32_t count = rhs[with_flags ? 4 : 3].number;
            // Techniques were appended as each one closed, so the stated number can be checked
            // here. Class and flags are stored only when it agrees.
            if (record.techniques.count() != count) {
                error = "Found different number of rendering techniques than specified";
                return false;
            }
            record.effect_class.assign_cstr(rhs[2].text.c_str());
            record.flags = with_flags ? rhs[3].number : 0;
            break;
        }
        case R_CLASS:
            result.text = rhs[2].text;
            break;
        case R_FLAGS:
            result.number = rhs[2].number;
            break;
        case R_TECHNIQUE_COUNT:
            record.techniques.reserve(std::min(rhs[2].number, max_reserve));
            // Passed on uncapped for the later check: 1000 reserves room for 64 but still demands
            // 1000 techniques.
            result.number = rhs[2].number;
            break;
        case R_TECHNIQUE_START:
            // This empty rule is reduced before the technique's body, so the passes of the one
            // before are gone when new ones arrive.
            technique.passes.clear();
            break;
        case R_TECHNIQUE:
            record.techniques.append_copy(record.techniques.count() - 1, technique);
            break;
        case R_CONDITION_PATH:
            // With several paths in one predicate the last one stands; a plain string condition is
            // accepted and stores nothing.
            technique.path = rhs[2].number;
            break;
        case R_PASS_COUNT:
            technique.passes.reserve(std::min(rhs[2].number, max_reserve));
            result.number = rhs[2].number;
            break;
        case R_PASS_LIST:
            if (technique.passes.count() != rhs[0].number) {
                error = "Found different number of rendering passes than specified";
                return false;
            }
            break;
        case R_PASS:
            technique.passes.append_copy(technique.passes.count() - 1, pass);
            break;
        case R_DATA_SEMANTICS:
            pass.semantics.assign_cstr(rhs[2].text.c_str());
            break;
        case R_DATA_CLASS:
            pass.pass_class.assign_cstr(rhs[2].text.c_str());
            break;
        case R_DATA_STATE:
            pass.state_setup.assign_cstr(rhs[2].text.c_str());
            break;
        case R_DATA_VERTEX:
            pass.vertex_setup.assign_cstr(rhs[2].text.c_str());
            break;
        case R_DATA_FRAGMENT:
            pass.fragment_setup.assign_cstr(rhs[2].text.c_str());
            break;
        // Rules that only join symbols end here, as does texture_setup, which is parsed but not
        // stored.
        default:
            break;
        }
        return true;
    }
};

}  // namespace

void rfx_record_t::clear()
{
    effect_class.assign_cstr("");
    flags = 0;
    techniques.clear();
}

bool rfx_parse_text(rfx_record_t& record, const uint8_t* text, size_t length, const char* name)
{
    record.clear();
    rfx_context_t context(record, name, text, length);
    // Techniques go straight into the record, so those finished before an error remain in it after
    // a false return.
    const lalr_result_t result = lalr_parse<rfx_value_t>(
        rfx_table(), [&](rfx_value_t& value) { return context.next(value); },
        [&](int32_t rule, rfx_value_t* rhs, rfx_value_t& out) { return context.reduce(rule, rhs, out); });
    if (result == lalr_accepted)
        return true;
    const char* message = result == lalr_stack_overflow ? "parser stack overflow" : context.error;
    // Line and token are those last scanned; the parser looks ahead, so they can lie just past the
    // place of the error.
    log_error("[rfx] %s, detected in file '%s' at line %d (token '%s').", message, name, context.line,
              context.last_token.c_str());
    return false;
}

}  // namespace zarel
