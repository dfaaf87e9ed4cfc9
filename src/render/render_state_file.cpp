/*
 * Reads render-state text files into r_state_t records. r_state_u::load reads the whole file and
 * hands it to r_state_parse, which runs an LALR parser over the grammar of rs_table. The parser
 * pulls tokens from rs_context_t::next and reports finished rules to rs_context_t::reduce, which
 * writes straight into the caller's record. The scanner, the line counter and the record share one
 * context per parse, while the grammar table is built once and reused. An item must be bound
 * before load can succeed, and its memory-valid flag is set only after a complete parse.
 */
#include "render/render_state_file.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "system/log.h"
#include "system/process.h"
#include "system/resource_item.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "zlcore/parsing/lalr_table.h"
#include "zlcore/parsing/scan_rules.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(r_state_u, "r_state")

namespace {

enum rs_terminal_t : int32_t {
    T_END = 0,
    TK_ALPHA, TK_BLEND, TK_BOOL, TK_CMP_FUNC, TK_COLOR, TK_CULL, TK_FACE, TK_FACE_TYPE, TK_DEPTH, TK_DST,
    TK_ENABLED, TK_FLOAT, TK_FUNC, TK_OFFSET, TK_OPERAND, TK_REF, TK_SAMPLE_ALPHA_TO_COVERAGE, TK_SRC, TK_WRITE,
    T_COLON, T_OPEN, T_CLOSE,
    terminal_count
};

// Numbering goes on from the terminals, so a symbol below terminal_count is a token and the rest,
// up to symbol_count, are nonterminals. lalr_build gets both limits, so new symbols belong before
// the count entries.
enum rs_nonterminal_t : int32_t {
    N_INPUT = terminal_count, N_STATE_BODY, N_STATE_BLOCK, N_BLEND_BODY, N_BLEND_LINE, N_BLEND_OPERAND, N_CULL_BODY,
    N_CULL_LINE, N_CULL_FACE, N_ALPHA_BODY, N_ALPHA_LINE, N_DEPTH_BODY, N_DEPTH_LINE, N_COLOR_BODY, N_COLOR_LINE,
    N_CMP_FUNC, N_BOOL_VALUE, N_FLOAT_VALUE,
    symbol_count
};

// Each value is the position of its production in the list in rs_table, counted from 0:
// R_BLOCK_BLEND is 3 because the blend block is the fourth production. A production added, removed
// or moved there needs the same change here, or reduce stores values in the wrong fields.
enum rs_rule_t : int32_t {
    R_INPUT, R_BODY_EMPTY, R_BODY_MORE, R_BLOCK_BLEND, R_BLOCK_COLOR, R_BLOCK_ALPHA, R_BLOCK_DEPTH, R_BLOCK_CULL,
    R_BLOCK_ALPHA_TO_COVERAGE, R_BLEND_BODY_ONE, R_BLEND_BODY_MORE, R_BLEND_SRC, R_BLEND_DST, R_BLEND_OPERAND,
    R_CULL_BODY_ONE, R_CULL_BODY_MORE, R_CULL_LINE, R_CULL_FACE, R_ALPHA_BODY_ONE, R_ALPHA_BODY_MORE, R_ALPHA_FUNC,
    R_ALPHA_REF, R_DEPTH_BODY_ONE, R_DEPTH_BODY_MORE, R_DEPTH_FUNC, R_DEPTH_WRITE, R_DEPTH_OFFSET_FLOAT,
    R_DEPTH_OFFSET_BOOL, R_COLOR_BODY_ONE, R_COLOR_BODY_MORE, R_COLOR_LINE, R_CMP_FUNC, R_BOOL_VALUE, R_FLOAT_VALUE,
};

const lalr_table_t& rs_table()
{
    // Built on the first call and kept. The state body may be empty, so a file with only comments
    // is valid, but each block needs at least one line: "blend { }" is a syntax error. Blocks and
    // the lines inside them may come in any order and may repeat.
    static const lalr_table_t table = lalr_build(terminal_count, symbol_count, N_INPUT, {
        {N_INPUT, {N_STATE_BODY}},
        {N_STATE_BODY, {}},
        {N_STATE_BODY, {N_STATE_BODY, N_STATE_BLOCK}},
        {N_STATE_BLOCK, {TK_BLEND, T_OPEN, N_BLEND_BODY, T_CLOSE}},
        {N_STATE_BLOCK, {TK_COLOR, T_OPEN, N_COLOR_BODY, T_CLOSE}},
        {N_STATE_BLOCK, {TK_ALPHA, T_OPEN, N_ALPHA_BODY, T_CLOSE}},
        {N_STATE_BLOCK, {TK_DEPTH, T_OPEN, N_DEPTH_BODY, T_CLOSE}},
        {N_STATE_BLOCK, {TK_CULL, T_OPEN, N_CULL_BODY, T_CLOSE}},
        {N_STATE_BLOCK, {TK_SAMPLE_ALPHA_TO_COVERAGE}},
        {N_BLEND_BODY, {N_BLEND_LINE}},
        {N_BLEND_BODY, {N_BLEND_BODY, N_BLEND_LINE}},
        {N_BLEND_LINE, {TK_SRC, T_COLON, N_BLEND_OPERAND}},
        {N_BLEND_LINE, {TK_DST, T_COLON, N_BLEND_OPERAND}},
        {N_BLEND_OPERAND, {TK_OPERAND}},
        {N_CULL_BODY, {N_CULL_LINE}},
        {N_CULL_BODY, {N_CULL_BODY, N_CULL_LINE}},
        {N_CULL_LINE, {TK_FACE, T_COLON, N_CULL_FACE}},
        {N_CULL_FACE, {TK_FACE_TYPE}},
        {N_ALPHA_BODY, {N_ALPHA_LINE}},
        {N_ALPHA_BODY, {N_ALPHA_BODY, N_ALPHA_LINE}},
        {N_ALPHA_LINE, {TK_FUNC, T_COLON, N_CMP_FUNC}},
        {N_ALPHA_LINE, {TK_REF, T_COLON, N_FLOAT_VALUE}},
        {N_DEPTH_BODY, {N_DEPTH_LINE}},
        {N_DEPTH_BODY, {N_DEPTH_BODY, N_DEPTH_LINE}},
        {N_DEPTH_LINE, {TK_FUNC, T_COLON, N_CMP_FUNC}},
        {N_DEPTH_LINE, {TK_WRITE, T_COLON, N_BOOL_VALUE}},
        {N_DEPTH_LINE, {TK_OFFSET, T_COLON, N_FLOAT_VALUE}},
        {N_DEPTH_LINE, {TK_OFFSET, T_COLON, N_BOOL_VALUE}},
        {N_COLOR_BODY, {N_COLOR_LINE}},
        {N_COLOR_BODY, {N_COLOR_BODY, N_COLOR_LINE}},
        {N_COLOR_LINE, {TK_WRITE, T_COLON, N_BOOL_VALUE, N_BOOL_VALUE, N_BOOL_VALUE, N_BOOL_VALUE}},
        {N_CMP_FUNC, {TK_CMP_FUNC}},
        {N_BOOL_VALUE, {TK_BOOL}},
        {N_FLOAT_VALUE, {TK_FLOAT}},
    });
    // A conflict means the productions above were changed into an ambiguous or unsuitable grammar,
    // so it shows at the first parse whatever the file contains.
    if (!table.conflicts.empty())
        ZL_FATAL("the render-state grammar is not LALR(1)");
    return table;
}

// Scanner actions rather than tokens. They are negative so that they cannot equal a terminal, and
// next handles all three itself without passing them to the parser.
constexpr int32_t count_line = -1;
constexpr int32_t skip = -2;
constexpr int32_t incorrect = -3;

// A comment runs to its line feed, or to the end of a file whose last line
// has none.
size_t match_comment(const uint8_t* at, const uint8_t* end, size_t opener)
{
    const uint8_t* feed = std::find(at + opener, end, uint8_t('\n'));
    // The line feed belongs to the match, so "#a" and its line feed give 3. The count_line action
    // then counts that line once, and the line feed rule does not see it again.
    return feed == end ? size_t(end - at) : size_t(feed - at) + 1;
}

size_t match_slashes(const uint8_t* at, const uint8_t* end)
{
    return end - at >= 2 && at[0] == '/' && at[1] == '/' ? match_comment(at, end, 2) : 0;
}

size_t match_hash(const uint8_t* at, const uint8_t* end) { return *at == '#' ? match_comment(at, end, 1) : 0; }

size_t match_blanks(const uint8_t* at, const uint8_t* end)
{
    const uint8_t* p = at;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    return size_t(p - at);
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// [+-]?[0-9]+\.[0-9]*
size_t match_float(const uint8_t* at, const uint8_t* end)
{
    const uint8_t* p = at;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const uint8_t* digits = p;
    while (p < end && is_digit(*p))
        ++p;
    // At least one digit and the point are required, digits after the point are not: "-1.5"
    // matches 4 bytes and "2." matches 2, while "2" and ".5" give 0, which means no match. A whole
    // number in a state file therefore has to be written with its point.
    if (p == digits || p == end || *p != '.')
        return 0;
    ++p;
    while (p < end && is_digit(*p))
        ++p;
    return size_t(p - at);
}

size_t match_any(const uint8_t*, const uint8_t*) { return 1; }

// The longest match decides, so "src_color" is one operand of 9 bytes and not "src" with a rest.
// The last column is the number stored in the record for functions, faces and operands, and 0 or 1
// for booleans. "mask" is another spelling of "write". The catch-all stands last because it is as
// long as a brace or a colon, and those must win the tie.
const scan_rule_t rs_rules[] = {
    {nullptr, match_slashes, count_line, 0},
    {nullptr, match_hash, count_line, 0},
    {nullptr, match_blanks, skip, 0},
    {"\n", nullptr, count_line, 0},
    {"blend", nullptr, TK_BLEND, 0},
    {"color", nullptr, TK_COLOR, 0},
    {"alpha", nullptr, TK_ALPHA, 0},
    {"depth", nullptr, TK_DEPTH, 0},
    {"cull", nullptr, TK_CULL, 0},
    {"sample_alpha_to_coverage", nullptr, TK_SAMPLE_ALPHA_TO_COVERAGE, 0},
    {"src", nullptr, TK_SRC, 0},
    {"dst", nullptr, TK_DST, 0},
    {"func", nullptr, TK_FUNC, 0},
    {"ref", nullptr, TK_REF, 0},
    {"write", nullptr, TK_WRITE, 0},
    {"mask", nullptr, TK_WRITE, 0},
    {"offset", nullptr, TK_OFFSET, 0},
    {"face", nullptr, TK_FACE, 0},
    {"enabled", nullptr, TK_ENABLED, 0},
    {"always", nullptr, TK_CMP_FUNC, 0},
    {"less", nullptr, TK_CMP_FUNC, 1},
    {"lequal", nullptr, TK_CMP_FUNC, 2},
    {"equal", nullptr, TK_CMP_FUNC, 3},
    {"notequal", nullptr, TK_CMP_FUNC, 4},
    {"gequal", nullptr, TK_CMP_FUNC, 5},
    {"greater", nullptr, TK_CMP_FUNC, 6},
    {"never", nullptr, TK_CMP_FUNC, 7},
    {"true", nullptr, TK_BOOL, 1},
    {"false", nullptr, TK_BOOL, 0},
    {"front", nullptr, TK_FACE_TYPE, 0},
    {"back", nullptr, TK_FACE_TYPE, 1},
    {"zero", nullptr, TK_OPERAND, 0},
    {"one", nullptr, TK_OPERAND, 1},
    {"src_color", nullptr, TK_OPERAND, 2},
    {"src_alpha", nullptr, TK_OPERAND, 3},
    {"dst_color", nullptr, TK_OPERAND, 4},
    {"dst_alpha", nullptr, TK_OPERAND, 5},
    {"one_minus_src_color", nullptr, TK_OPERAND, 6},
    {"one_minus_src_alpha", nullptr, TK_OPERAND, 7},
    {"one_minus_dst_color", nullptr, TK_OPERAND, 8},
    {"one_minus_dst_alpha", nullptr, TK_OPERAND, 9},
    {"const_color", nullptr, TK_OPERAND, 10},
    {"const_alpha", nullptr, TK_OPERAND, 11},
    {"one_minus_const_color", nullptr, TK_OPERAND, 12},
    {"one_minus_const_alpha", nullptr, TK_OPERAND, 13},
    {nullptr, match_float, TK_FLOAT, 0},
    {"{", nullptr, T_OPEN, 0},
    {"}", nullptr, T_CLOSE, 0},
    {":", nullptr, T_COLON, 0},
    {nullptr, match_any, incorrect, 0},
};

// The value travelling with a symbol: real is filled for TK_FLOAT, number for the other tokens. A
// reduction has to read the member that fits its token.
struct rs_value_t {
    int32_t number = 0;
    float real = 0.0f;
};

struct rs_context_t {
    rs_context_t(r_state_t& out, const uint8_t* text, size_t length) : record(out), at(text), end(text + length) {}

    r_state_t& record;
    const uint8_t* at;
    const uint8_t* end;
    int32_t line = 1;
    std::string last_token;
    bool cut_short = false;

    int32_t next(rs_value_t& value)
    {
        for (;;) {
            const scan_match_t match = scan_longest(rs_rules, std::size(rs_rules), at, end);
            // match_any takes whatever byte is left, so no rule at all means the text is used up.
            if (!match.rule) {
                last_token.clear();
                return T_END;
            }
            const uint8_t* start = at;
            at += match.length;
            // This copy is for messages and stops at 256 bytes. The float conversion below makes
            // its own from the full match, since strtof needs a terminated string.
            const std::string text(reinterpret_cast<const char*>(start), std::min<size_t>(match.length, 256));
            switch (match.rule->token) {
            case count_line:
                ++line;
                continue;
            case skip:
                continue;
            case incorrect:
                // The rest of the file is not read: the parse ends here, and
                // cannot succeed even where the blocks before were complete.
                log_error("r_state_scan: incorrect symbol encountered: %s", text.c_str());
                at = end;
                last_token.clear();
                cut_short = true;
                return T_END;
            default:
                break;
            }
            last_token = text;
            if (match.rule->token == TK_FLOAT)
                value.real = std::strtof(std::string(reinterpret_cast<const char*>(start), match.length).c_str(),
                                         nullptr);
            else
                value.number = match.rule->value;
            return match.rule->token;
        }
    }

    // Called when all symbols of a rule have been read. In the "name : value" lines rhs[0] is the
    // keyword, rhs[1] the colon and rhs[2] the value. The fields of a block are thus written
    // before its closing brace sets the enabled flag, and a repeated line overwrites the earlier
    // one. A colour block has no flag of its own.
    bool reduce(int32_t rule, rs_value_t* rhs, rs_value_t&)
    {
        switch (rule) {
        case R_BLOCK_BLEND:
            record.blend_enabled = true;
            break;
        case R_BLOCK_ALPHA:
            record.alpha_test_enabled = true;
            break;
        case R_BLOCK_DEPTH:
            record.depth_test_enabled = true;
            break;
        case R_BLOCK_CULL:
            record.cull_enabled = true;
            break;
        case R_BLOCK_ALPHA_TO_COVERAGE:
            record.alpha_to_coverage = true;
            break;
        case R_BLEND_SRC:
            record.blend_source = rhs[2].number;
            break;
        case R_BLEND_DST:
            record.blend_destination = rhs[2].number;
            break;
        case R_CULL_LINE:
            record.cull_face = rhs[2].number;
            break;
        case R_ALPHA_FUNC:
            record.alpha_function = rhs[2].number;
            break;
        case R_ALPHA_REF:
            record.alpha_reference = rhs[2].real;
            break;
        case R_DEPTH_FUNC:
            record.depth_function = rhs[2].number;
            break;
        case R_DEPTH_WRITE:
            record.depth_write = rhs[2].number != 0;
            break;
        case R_DEPTH_OFFSET_FLOAT:
            // Only zero or not zero is kept, not the amount: "offset: -1.0" turns the offset on
            // and "offset: 0.0" turns it off, just as true and false do in the next case.
            record.depth_offset = rhs[2].real != 0.0f;
            break;
        case R_DEPTH_OFFSET_BOOL:
            record.depth_offset = rhs[2].number != 0;
            break;
        case R_COLOR_LINE:
            // The four booleans follow the colon, so they are rhs[2] to rhs[5]: "write: true true
            // true false" clears only color_write[3].
            for (int i = 0; i < 4; ++i)
                record.color_write[i] = rhs[2 + i].number != 0;
            break;
        default:
            break;
        }
        return true;
    }
};

}  // namespace

bool r_state_parse(const char* text, size_t length, r_state_t& record)
{
    if (!text)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    rs_context_t context(record, bytes, length);
    const lalr_result_t result = lalr_parse<rs_value_t>(
        rs_table(), [&](rs_value_t& value) { return context.next(value); },
        [&](int32_t rule, rs_value_t* rhs, rs_value_t& out) { return context.reduce(rule, rhs, out); });
    // An incorrect symbol looks like the end of the text to the parser, so "accepted" alone is not
    // enough. On failure the record keeps what was reduced before the error.
    if (result == lalr_accepted && !context.cut_short)
        return true;
    if (result == lalr_accepted) {
        log_error("[state parse] the file is not read to its end: incorrect symbol at line %d", context.line);
        return false;
    }
    log_error("[state parse] %s at line %d - token [%s]",
              result == lalr_stack_overflow ? "parser stack overflow" : "syntax error", context.line,
              context.last_token.c_str());
    return false;
}

// The dependant chain taken on the process here is given back in unbind_item, so the two calls
// must stay paired.
void r_state_u::bind_item(c_item_t* bound)
{
    owner_ = find_process("__rend_proc");
    vprocess::add_dependant_chain(owner_);
    resource_unit_u::bind_item(bound);
}

void r_state_u::unbind_item(c_item_t* bound)
{
    // With the item gone, load answers false and unload does nothing. The owner is cleared only
    // after its chain has been released.
    item = nullptr;
    vprocess::release_dependant_chain(owner_);
    owner_ = nullptr;
}

void r_state_u::unload()
{
    // Only the flag is dropped; the state keeps its values until the next load resets it.
    if (item)
        item->flags &= ~uint32_t(item_memory_valid);
}

bool r_state_u::load()
{
    if (!item)
        return false;
    const char* name = item->name().c_str();
    std::unique_ptr<file_t> file = fs_open_read(name);
    if (!file) {
        log_error("can't open renderstate file: %s", name);
        return false;
    }
    const uint64_t size = file->get_size();
    if (size >= 0x100000000ull) {
        log_error("failed to open : %s (Size %llu too big!)", name, (unsigned long long)size);
        return false;
    }
    // The extra byte keeps the vector from being empty, so an empty file still gives a non-null
    // pointer and parses to the default state. The parser is told the real size, without that
    // byte.
    std::vector<char> text(size_t(size) + 1);
    if (size && !read_at_position(file.get(), text.data(), size, 0)) {
        log_error("can't read renderstate file: %s", name);
        return false;
    }
    // The parser writes only the fields the file names, so a reload must start from the defaults,
    // or settings removed from the file would survive.
    state = r_state_t();
    if (!r_state_parse(text.data(), size_t(size), state)) {
        log_error("r_state_parse: error parsing: %s", name);
        return false;
    }
    item->flags |= item_memory_valid;
    return true;
}

}  // namespace zarel
