// The definition text reader: a DFA scanner (longest match, the earlier rule
// on a tie) and an LALR(1) parser without error recovery, both driven by the
// hand-written tables below.
//
// Every parse keeps its scanner and parser state in its own context, so the
// parse of an external file that an "extdefs" line starts in the middle of a
// parse leaves the outer one intact.
#include "zlcore/zlutils/def_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "system/log.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "zlcore/collections/hash/chunk_space.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

[[noreturn]] void def_scanner_fault(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(2);
}

namespace {

constexpr size_t string_limit = 8192;
constexpr size_t include_name_limit = 64;
constexpr int max_includes = 32;
constexpr int max_open_blocks = 32;
constexpr size_t max_parser_states = 10000;
constexpr size_t text_space_size = 16 * 1024;
constexpr size_t path_max = 63;
// What one read may cost at most, the external files it loads and their own
// includes counted in: depth alone bounds none of it, as files that each
// include or load the next twice double the work per level. Real data stays
// far below.
constexpr uint32_t max_included_files = 4096;
constexpr uint64_t max_included_bytes = uint64_t(256) << 20;
constexpr uint32_t max_external_loads = 64;
// Inheritance copies values and objects; per byte of text read this many
// copies are allowed, and a few more for short texts.
constexpr uint64_t copies_per_text_byte = 16;
constexpr uint64_t copies_base = 1u << 16;

chunk_space_t* shared_text_space = nullptr;

// The read in progress: an "extdefs" line parses the external file in the
// middle of the parse that names it, so one read may hold several parses.
struct read_session_t {
    uint32_t parses = 0;
    std::vector<std::string> files;  // of the parses in progress, outermost first
    uint32_t external_loads = 0;
    uint32_t included_files = 0;
    uint64_t text_bytes = 0;  // every text read, the included ones too
    uint64_t copies = 0;
} session;

class session_scope_t {
public:
    session_scope_t(const char* file_name, size_t length)
    {
        if (session.parses == 0)
            session = read_session_t{};
        ++session.parses;
        session.files.push_back(file_name ? file_name : "");
        session.text_bytes += length;
    }
    ~session_scope_t()
    {
        session.files.pop_back();
        --session.parses;
    }
    session_scope_t(const session_scope_t&) = delete;
    session_scope_t& operator=(const session_scope_t&) = delete;
};

bool copy_budget_left(uint64_t& left)
{
    const uint64_t allowed = copies_base + copies_per_text_byte * session.text_bytes;
    left = allowed > session.copies ? allowed - session.copies : 0;
    return left > 0;
}

// A relative path is joined to the directory; false when the result is
// longer than the 63 characters paths may have.
bool join_def_path(const std::string& directory, const char* name, std::string& path)
{
    path = name[0] == '/' ? std::string(name) : directory + "/" + name;
    return path.size() <= path_max;
}

// ---------------------------------------------------------------------------
// Scanner tables

// Character classes. The letters of the keywords have classes of their own;
// every other word character is dc_word.
enum char_class_t : int {
    dc_other,
    dc_newline,
    dc_blank,
    dc_slash,
    dc_hash,
    dc_lbrace,
    dc_rbrace,
    dc_colon,
    dc_dot,
    dc_quote,
    dc_at,
    dc_word,
    dc_d,
    dc_e,
    dc_f,
    dc_x,
    dc_t,
    dc_s,
    dc_i,
    dc_n,
    dc_c,
    dc_l,
    dc_u,
    class_count,
};
constexpr int dc_word_first = dc_word;
constexpr int dc_word_last = dc_u;

constexpr std::array<uint8_t, 256> make_class_table()
{
    std::array<uint8_t, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = dc_word;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = dc_word;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = dc_word;
    table['_'] = table['-'] = table['('] = table[')'] = dc_word;
    table['d'] = dc_d;
    table['e'] = dc_e;
    table['f'] = dc_f;
    table['x'] = dc_x;
    table['t'] = dc_t;
    table['s'] = dc_s;
    table['i'] = dc_i;
    table['n'] = dc_n;
    table['c'] = dc_c;
    table['l'] = dc_l;
    table['u'] = dc_u;
    table['\n'] = dc_newline;
    table[' '] = table['\t'] = table['\r'] = dc_blank;
    table['/'] = dc_slash;
    table['#'] = dc_hash;
    table['{'] = dc_lbrace;
    table['}'] = dc_rbrace;
    table[':'] = dc_colon;
    table['.'] = dc_dot;
    table['"'] = dc_quote;
    table['@'] = dc_at;
    return table;
}
constexpr std::array<uint8_t, 256> def_char_classes = make_class_table();

// Rules of the normal state, earlier first: the accepting code of a state is
// the earliest rule whose pattern matches exactly the text read.
enum normal_rule_t : int8_t {
    rule_none,
    rule_include,
    rule_newline,
    rule_blank,
    rule_comment,
    rule_lbrace,
    rule_rbrace,
    rule_colon,
    rule_dot,
    rule_def,
    rule_extdefs,
    rule_word,
    rule_slashword,
    rule_string,
    rule_unknown,
};

enum normal_state_t : int8_t {
    ns_start,
    ns_newline,
    ns_blank,
    ns_comment,
    ns_comment_end,
    ns_lbrace,
    ns_rbrace,
    ns_colon,
    ns_dot,
    ns_quote,
    ns_other,
    ns_word,
    ns_word_dot,
    ns_d,
    ns_de,
    ns_def,
    ns_e,
    ns_ex,
    ns_ext,
    ns_extd,
    ns_extde,
    ns_extdef,
    ns_extdefs,
    ns_slash,
    ns_slashword,
    ns_slashword_dot,
    ns_at,
    ns_at_i,
    ns_at_in,
    ns_at_inc,
    ns_at_incl,
    ns_at_inclu,
    ns_at_includ,
    ns_at_include,
    normal_state_count,
};

constexpr int8_t normal_accept[normal_state_count] = {
    rule_none,    rule_newline, rule_blank,   rule_comment, rule_comment, rule_lbrace,    rule_rbrace,
    rule_colon,   rule_dot,     rule_string,  rule_unknown, rule_word,    rule_none,      rule_word,
    rule_word,    rule_def,     rule_word,    rule_word,    rule_word,    rule_word,      rule_word,
    rule_word,    rule_extdefs, rule_unknown, rule_slashword, rule_none,  rule_unknown,   rule_none,
    rule_none,    rule_none,    rule_none,    rule_none,    rule_none,    rule_include,
};

// An edge: from a state over a range of classes to a state. Later edges
// override earlier ones, so the general word edges come before the keyword
// letters.
struct edge_t {
    int8_t from;
    int8_t first;
    int8_t last;
    int8_t to;
};

constexpr edge_t normal_edges[] = {
    {ns_start, dc_other, dc_other, ns_other},
    {ns_start, dc_newline, dc_newline, ns_newline},
    {ns_start, dc_blank, dc_blank, ns_blank},
    {ns_start, dc_slash, dc_slash, ns_slash},
    {ns_start, dc_hash, dc_hash, ns_comment},
    {ns_start, dc_lbrace, dc_lbrace, ns_lbrace},
    {ns_start, dc_rbrace, dc_rbrace, ns_rbrace},
    {ns_start, dc_colon, dc_colon, ns_colon},
    {ns_start, dc_dot, dc_dot, ns_dot},
    {ns_start, dc_quote, dc_quote, ns_quote},
    {ns_start, dc_at, dc_at, ns_at},
    {ns_start, dc_word_first, dc_word_last, ns_word},
    {ns_start, dc_d, dc_d, ns_d},
    {ns_start, dc_e, dc_e, ns_e},
    {ns_blank, dc_blank, dc_blank, ns_blank},
    {ns_comment, 0, class_count - 1, ns_comment},
    {ns_comment, dc_newline, dc_newline, ns_comment_end},
    // Words: a dot only between two word characters.
    {ns_word, dc_word_first, dc_word_last, ns_word},
    {ns_word, dc_dot, dc_dot, ns_word_dot},
    {ns_word_dot, dc_word_first, dc_word_last, ns_word},
    {ns_d, dc_word_first, dc_word_last, ns_word},
    {ns_d, dc_dot, dc_dot, ns_word_dot},
    {ns_d, dc_e, dc_e, ns_de},
    {ns_de, dc_word_first, dc_word_last, ns_word},
    {ns_de, dc_dot, dc_dot, ns_word_dot},
    {ns_de, dc_f, dc_f, ns_def},
    {ns_def, dc_word_first, dc_word_last, ns_word},
    {ns_def, dc_dot, dc_dot, ns_word_dot},
    {ns_e, dc_word_first, dc_word_last, ns_word},
    {ns_e, dc_dot, dc_dot, ns_word_dot},
    {ns_e, dc_x, dc_x, ns_ex},
    {ns_ex, dc_word_first, dc_word_last, ns_word},
    {ns_ex, dc_dot, dc_dot, ns_word_dot},
    {ns_ex, dc_t, dc_t, ns_ext},
    {ns_ext, dc_word_first, dc_word_last, ns_word},
    {ns_ext, dc_dot, dc_dot, ns_word_dot},
    {ns_ext, dc_d, dc_d, ns_extd},
    {ns_extd, dc_word_first, dc_word_last, ns_word},
    {ns_extd, dc_dot, dc_dot, ns_word_dot},
    {ns_extd, dc_e, dc_e, ns_extde},
    {ns_extde, dc_word_first, dc_word_last, ns_word},
    {ns_extde, dc_dot, dc_dot, ns_word_dot},
    {ns_extde, dc_f, dc_f, ns_extdef},
    {ns_extdef, dc_word_first, dc_word_last, ns_word},
    {ns_extdef, dc_dot, dc_dot, ns_word_dot},
    {ns_extdef, dc_s, dc_s, ns_extdefs},
    {ns_extdefs, dc_word_first, dc_word_last, ns_word},
    {ns_extdefs, dc_dot, dc_dot, ns_word_dot},
    // "/" is a comment with a second "/", a path with a word character.
    {ns_slash, dc_slash, dc_slash, ns_comment},
    {ns_slash, dc_word_first, dc_word_last, ns_slashword},
    {ns_slashword, dc_word_first, dc_word_last, ns_slashword},
    {ns_slashword, dc_dot, dc_dot, ns_slashword_dot},
    {ns_slashword_dot, dc_word_first, dc_word_last, ns_slashword},
    {ns_at, dc_i, dc_i, ns_at_i},
    {ns_at_i, dc_n, dc_n, ns_at_in},
    {ns_at_in, dc_c, dc_c, ns_at_inc},
    {ns_at_inc, dc_l, dc_l, ns_at_incl},
    {ns_at_incl, dc_u, dc_u, ns_at_inclu},
    {ns_at_inclu, dc_d, dc_d, ns_at_includ},
    {ns_at_includ, dc_e, dc_e, ns_at_include},
};

// Rules of the include state.
enum include_rule_t : int8_t {
    irule_none,
    irule_blank,
    irule_quote,
    irule_newline,
    irule_unknown,
};

enum include_state_t : int8_t {
    inc_start,
    inc_blank,
    inc_quote,
    inc_newline,
    inc_other,
    include_state_count,
};

constexpr int8_t include_accept[include_state_count] = {irule_none, irule_blank, irule_quote, irule_newline,
                                                        irule_unknown};

constexpr edge_t include_edges[] = {
    {inc_start, 0, class_count - 1, inc_other},
    {inc_start, dc_blank, dc_blank, inc_blank},
    {inc_start, dc_quote, dc_quote, inc_quote},
    {inc_start, dc_newline, dc_newline, inc_newline},
    {inc_blank, dc_blank, dc_blank, inc_blank},
};

template <int States, size_t EdgeCount>
constexpr std::array<std::array<int8_t, class_count>, States> make_transitions(const edge_t (&edges)[EdgeCount])
{
    std::array<std::array<int8_t, class_count>, States> table{};
    for (auto& row : table)
        for (auto& cell : row)
            cell = -1;
    for (const edge_t& edge : edges)
        for (int c = edge.first; c <= edge.last; ++c)
            table[edge.from][c] = edge.to;
    return table;
}

constexpr auto normal_transitions = make_transitions<normal_state_count>(normal_edges);
constexpr auto include_transitions = make_transitions<include_state_count>(include_edges);

// ---------------------------------------------------------------------------
// Parser tables

enum nonterminal_t : int {
    nt_file,
    nt_items,
    nt_externals,
    nt_external,
    nt_defs,
    nt_def,
    nt_head,
    nt_body,
    nt_pairs,
    nt_pair,
    nonterminal_count,
};

struct production_t {
    int8_t lhs;
    int8_t length;
};

// Production 0 is the start; the numbers below are those of the reduce
// actions.
constexpr production_t productions[] = {
    {nt_file, 1},      // 0  start: file
    {nt_file, 0},      // 1  file: (nothing)
    {nt_file, 1},      // 2  file: items
    {nt_items, 1},     // 3  items: externals
    {nt_items, 1},     // 4  items: defs
    {nt_items, 2},     // 5  items: externals defs
    {nt_externals, 1}, // 6  externals: external
    {nt_externals, 2}, // 7  externals: externals external
    {nt_external, 2},  // 8  external: EXTDEFS STRING
    {nt_defs, 1},      // 9  defs: def
    {nt_defs, 2},      // 10 defs: defs def
    {nt_def, 4},       // 11 def: head "{" body "}"
    {nt_def, 3},       // 12 def: head "{" "}"
    {nt_head, 2},      // 13 head: DEF WORD
    {nt_head, 4},      // 14 head: DEF WORD ":" WORD
    {nt_head, 4},      // 15 head: DEF WORD ":" SLASHWORD
    {nt_body, 1},      // 16 body: pairs
    {nt_body, 1},      // 17 body: items
    {nt_body, 2},      // 18 body: pairs items
    {nt_pairs, 1},     // 19 pairs: pair
    {nt_pairs, 2},     // 20 pairs: pairs pair
    {nt_pair, 3},      // 21 pair: WORD ":" STRING
    {nt_pair, 3},      // 22 pair: WORD ":" WORD
};

constexpr int parser_state_count = 31;
// Action cells: 0 error, s > 0 shift to state s, -r reduce by production r,
// accept_action accept.
constexpr int16_t accept_action = 1000;

struct action_entry_t {
    int8_t state;
    int8_t token;
    int16_t action;
};

#define S(n) int16_t(n)
#define R(n) int16_t(-(n))
// Columns: end STRING WORD SLASHWORD DEF EXTDEFS { } : .
constexpr int16_t action_table[parser_state_count][def_token_count] = {
    //  end     STR    WORD   SLASH  DEF    EXTD   {      }      :      .
    {R(1), 0, 0, 0, S(14), S(12), 0, 0, 0, 0},                        // 0
    {accept_action, 0, 0, 0, 0, 0, 0, 0, 0, 0},                      // 1
    {R(2), 0, 0, 0, 0, 0, 0, 0, 0, 0},                                // 2
    {R(3), 0, 0, 0, S(14), S(12), 0, R(3), 0, 0},                     // 3
    {R(6), 0, 0, 0, R(6), R(6), 0, R(6), 0, 0},                       // 4
    {R(4), 0, 0, 0, S(14), 0, 0, R(4), 0, 0},                         // 5
    {R(9), 0, 0, 0, R(9), 0, 0, R(9), 0, 0},                          // 6
    {0, 0, 0, 0, 0, 0, S(11), 0, 0, 0},                               // 7
    {R(5), 0, 0, 0, S(14), 0, 0, R(5), 0, 0},                         // 8
    {R(7), 0, 0, 0, R(7), R(7), 0, R(7), 0, 0},                       // 9
    {R(10), 0, 0, 0, R(10), 0, 0, R(10), 0, 0},                       // 10
    {0, 0, S(20), 0, S(14), S(12), 0, S(19), 0, 0},                   // 11
    {0, S(13), 0, 0, 0, 0, 0, 0, 0, 0},                               // 12
    {R(8), 0, 0, 0, R(8), R(8), 0, R(8), 0, 0},                       // 13
    {0, 0, S(15), 0, 0, 0, 0, 0, 0, 0},                               // 14
    {0, 0, 0, 0, 0, 0, R(13), 0, S(16), 0},                           // 15
    {0, 0, S(17), S(18), 0, 0, 0, 0, 0, 0},                           // 16
    {0, 0, 0, 0, 0, 0, R(14), 0, 0, 0},                               // 17
    {0, 0, 0, 0, 0, 0, R(15), 0, 0, 0},                               // 18
    {R(12), 0, 0, 0, R(12), 0, 0, R(12), 0, 0},                       // 19
    {0, 0, 0, 0, 0, 0, 0, 0, S(25), 0},                               // 20
    {0, 0, 0, 0, 0, 0, 0, S(28), 0, 0},                               // 21
    {0, 0, S(20), 0, S(14), S(12), 0, R(16), 0, 0},                   // 22
    {0, 0, R(19), 0, R(19), R(19), 0, R(19), 0, 0},                   // 23
    {0, 0, 0, 0, 0, 0, 0, R(17), 0, 0},                               // 24
    {0, S(26), S(27), 0, 0, 0, 0, 0, 0, 0},                           // 25
    {0, 0, R(21), 0, R(21), R(21), 0, R(21), 0, 0},                   // 26
    {0, 0, R(22), 0, R(22), R(22), 0, R(22), 0, 0},                   // 27
    {R(11), 0, 0, 0, R(11), 0, 0, R(11), 0, 0},                       // 28
    {0, 0, 0, 0, 0, 0, 0, R(18), 0, 0},                               // 29
    {0, 0, R(20), 0, R(20), R(20), 0, R(20), 0, 0},                   // 30
};
#undef S
#undef R

// Columns: file items externals external defs def head body pairs pair.
constexpr int8_t goto_table[parser_state_count][nonterminal_count] = {
    {1, 2, 3, 4, 5, 6, 7, 0, 0, 0},       // 0
    {}, {},                               // 1, 2
    {0, 0, 0, 9, 8, 6, 7, 0, 0, 0},       // 3
    {},                                   // 4
    {0, 0, 0, 0, 0, 10, 7, 0, 0, 0},      // 5
    {}, {},                               // 6, 7
    {0, 0, 0, 0, 0, 10, 7, 0, 0, 0},      // 8
    {}, {},                               // 9, 10
    {0, 24, 3, 4, 5, 6, 7, 21, 22, 23},   // 11
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {},  // 12 to 21
    {0, 29, 3, 4, 5, 6, 7, 0, 0, 30},     // 22
    {}, {}, {}, {}, {}, {}, {}, {},       // 23 to 30
};

// ---------------------------------------------------------------------------
// Scanner

struct scan_buffer_t {
    std::unique_ptr<char[]> text;
    size_t length = 0;
    size_t position = 0;
};

struct include_entry_t {
    scan_buffer_t buffer;
    char file_name[64];
    int line;
};

struct token_value_t {
    def_token_t token = def_tok_end;
    // Words and paths: at most 63 characters.
    std::string word;
    // Strings: a block of the text space holding the value and a terminator.
    chunk_space_t::block_t* block = nullptr;
};

// Paths and names live in 64-byte fields: longer texts are cut.
void copy_cut(char* out, size_t capacity, const char* text)
{
    std::snprintf(out, capacity, "%s", text);
}

class scanner_t {
public:
    scanner_t(const char* text, size_t length, const char* directory, const char* file_name, chunk_space_t* space)
        : space_(space)
    {
        buffer_.text.reset(new char[length ? length : 1]);
        if (length)
            std::memcpy(buffer_.text.get(), text, length);
        buffer_.length = length;
        directory_ = directory ? directory : "";
        copy_cut(file_name_, sizeof file_name_, file_name ? file_name : "");
    }

    const char* file_name() const { return file_name_; }
    int line() const { return line_; }
    chunk_space_t* space() const { return space_; }
    // An include was not read (missing, unreadable, over a limit): the text
    // is not whole, and the parse must not stand as a success.
    bool refused() const { return refused_; }

    token_value_t next();

private:
    template <typename Table>
    int match(const Table& table, const int8_t* accept, size_t& length) const;
    bool end_of_buffer();
    void error(const char* format, const char* argument = nullptr);
    bool read_string(token_value_t& value);
    void read_include();
    // Ends the input after a logged include failure.
    void refuse_include();

    scan_buffer_t buffer_;
    include_entry_t includes_[max_includes];
    int include_depth_ = 0;
    int line_ = 1;
    char file_name_[64] = {};
    std::string directory_;
    bool include_mode_ = false;
    bool ended_ = false;
    bool refused_ = false;
    chunk_space_t* space_;
};

void scanner_t::error(const char* format, const char* argument)
{
    char message[512];
    std::snprintf(message, sizeof message, format, argument ? argument : "");
    log_error("[def scan] %s:%d %s", file_name_, line_, message);
}

// The longest match from the current position; the rule of the last
// accepting state passed, and its length.
template <typename Table>
int scanner_t::match(const Table& table, const int8_t* accept, size_t& length) const
{
    int state = 0;
    int rule = 0;
    length = 0;
    for (size_t at = buffer_.position; at < buffer_.length; ++at) {
        const int next = table[state][def_char_classes[static_cast<unsigned char>(buffer_.text[at])]];
        if (next < 0)
            break;
        state = next;
        if (accept[state]) {
            rule = accept[state];
            length = at + 1 - buffer_.position;
        }
    }
    // Every character leads from the start to an accepting state; anything
    // else is a broken table.
    if (!rule)
        def_scanner_fault("fatal def scanner internal error--no action found");
    return rule;
}

// At the end of an included file the including one goes on; false at the
// end of the main text.
bool scanner_t::end_of_buffer()
{
    if (include_depth_ == 0)
        return false;
    include_entry_t& entry = includes_[--include_depth_];
    buffer_ = std::move(entry.buffer);
    std::memcpy(file_name_, entry.file_name, sizeof file_name_);
    line_ = entry.line;
    return true;
}

bool scanner_t::read_string(token_value_t& value)
{
    std::string text;
    size_t count = 0;
    while (buffer_.position < buffer_.length && buffer_.text[buffer_.position] != '"') {
        const char c = buffer_.text[buffer_.position++];
        ++count;
        if (count == string_limit) {
            char size_text[32];
            std::snprintf(size_text, sizeof size_text, "%zu", string_limit);
            error("string length exceeds buffer size (%s bytes)", size_text);
        }
        if (count < string_limit)
            text += c;
    }
    if (buffer_.position >= buffer_.length) {
        error("unterminated string constant");
        ended_ = true;
        return false;
    }
    ++buffer_.position;
    value.token = def_tok_string;
    value.word = text.substr(0, 63);
    value.block = space_->alloc_copy(text.c_str(), text.size() + 1);
    if (!value.block)
        def_scanner_fault("fatal def scanner error--out of dynamic memory for a string");
    return true;
}

void scanner_t::read_include()
{
    if (include_depth_ >= max_includes) {
        error("include nested too deeply");
        refuse_include();
        return;
    }
    std::string name;
    bool too_long = false;
    while (buffer_.position < buffer_.length && buffer_.text[buffer_.position] != '"') {
        name += buffer_.text[buffer_.position++];
        if (name.size() == include_name_limit) {
            char size_text[32];
            std::snprintf(size_text, sizeof size_text, "%zu", include_name_limit);
            error("string length exceeds buffer size (%s bytes)", size_text);
            too_long = true;
        }
    }
    if (buffer_.position >= buffer_.length) {
        error("unterminated string constant");
        refuse_include();
        return;
    }
    ++buffer_.position;
    if (too_long) {
        refuse_include();
        return;
    }
    // A path cut to its field would open another file: it is refused, as an
    // over-long name is.
    std::string joined;
    if (!join_def_path(directory_, name.c_str(), joined)) {
        error("include path longer than 63 characters : %s", joined.c_str());
        refuse_include();
        return;
    }
    const char* path = joined.c_str();

    std::unique_ptr<file_t> file = fs_open_read(path);
    if (!file) {
        error("failed to open : %s", path);
        refuse_include();
        return;
    }
    const uint64_t size = file->get_size();
    if (size >= (uint64_t(1) << 32)) {
        char message[160];
        std::snprintf(message, sizeof message, "the file '%s' is bigger than we can handle: size %llu.", path,
                      (unsigned long long)size);
        error("%s", message);
        refuse_include();
        return;
    }
    if (session.included_files >= max_included_files ||
        size > max_included_bytes - std::min(session.text_bytes, max_included_bytes)) {
        char message[160];
        std::snprintf(message, sizeof message, "includes exceed %u files or %llu bytes : %s", max_included_files,
                      (unsigned long long)max_included_bytes, path);
        error("%s", message);
        refuse_include();
        return;
    }
    ++session.included_files;
    session.text_bytes += size;
    scan_buffer_t included;
    included.text.reset(new (std::nothrow) char[size ? size : 1]);
    if (!included.text) {
        char message[96];
        std::snprintf(message, sizeof message, "failed to allocate read buffer of size %zu.", size_t(size));
        error("%s", message);
        refuse_include();
        return;
    }
    if (size && !read_at_position(file.get(), included.text.get(), size, 0)) {
        error("failed to read : %s", path);
        refuse_include();
        return;
    }
    included.length = size_t(size);
    include_entry_t& entry = includes_[include_depth_++];
    entry.buffer = std::move(buffer_);
    std::memcpy(entry.file_name, file_name_, sizeof file_name_);
    entry.line = line_;
    buffer_ = std::move(included);
    copy_cut(file_name_, sizeof file_name_, path);
    line_ = 1;
}

void scanner_t::refuse_include()
{
    ended_ = true;
    refused_ = true;
}

token_value_t scanner_t::next()
{
    token_value_t value;
    for (;;) {
        if (ended_)
            return value;
        if (buffer_.position >= buffer_.length) {
            if (!end_of_buffer())
                return value;
            continue;
        }
        size_t length = 0;
        const char* start = buffer_.text.get() + buffer_.position;
        if (include_mode_) {
            const int rule = match(include_transitions, include_accept, length);
            buffer_.position += length;
            switch (rule) {
            case irule_blank:
                break;
            case irule_quote:
                include_mode_ = false;
                read_include();
                break;
            case irule_newline:
                std::fputc('\n', stdout);
                break;
            default: {
                const char text[2] = {*start, 0};
                error("unknown token : '%s'", text);
                break;
            }
            }
            continue;
        }
        const int rule = match(normal_transitions, normal_accept, length);
        buffer_.position += length;
        switch (rule) {
        case rule_include:
            include_mode_ = true;
            continue;
        case rule_newline:
        case rule_comment:
            ++line_;
            continue;
        case rule_blank:
            continue;
        case rule_lbrace:
            value.token = def_tok_lbrace;
            break;
        case rule_rbrace:
            value.token = def_tok_rbrace;
            break;
        case rule_colon:
            value.token = def_tok_colon;
            break;
        case rule_dot:
            value.token = def_tok_dot;
            break;
        case rule_def:
            value.token = def_tok_def;
            break;
        case rule_extdefs:
            value.token = def_tok_extdefs;
            break;
        case rule_word:
            value.token = def_tok_word;
            break;
        case rule_slashword:
            value.token = def_tok_slashword;
            break;
        case rule_string:
            if (!read_string(value))
                return token_value_t{};
            return value;
        default: {
            const char text[2] = {*start, 0};
            error("unknown token : '%s'", text);
            continue;
        }
        }
        value.word.assign(start, length < 63 ? length : 63);
        return value;
    }
}

// ---------------------------------------------------------------------------
// Parser

struct open_block_t {
    def_document_t* document;
    def_object_t* object;
};

class parser_t {
public:
    parser_t(def_document_t* document, scanner_t& scanner, const char* directory)
        : scanner_(scanner), document_(document), directory_(directory ? directory : "")
    {
    }
    ~parser_t()
    {
        for (token_value_t& value : values_)
            free_block(value);
    }

    bool parse();

private:
    void free_block(token_value_t& value)
    {
        if (value.block)
            scanner_.space()->free(value.block);
        value.block = nullptr;
    }
    void message(const char* text, const token_value_t& token) const
    {
        log_error("[def parse] %s:%d %s [ token '%s' ]\n", scanner_.file_name(), scanner_.line(), text,
                  token.word.c_str());
    }
    // False when the action fails the parse.
    bool reduce(int production, const token_value_t& lookahead);
    bool open_block(const std::string& name, const token_value_t* parent, const token_value_t& lookahead);

    scanner_t& scanner_;
    def_document_t* document_;
    def_object_t* object_ = nullptr;
    open_block_t blocks_[max_open_blocks];
    int block_depth_ = 0;
    std::string directory_;
    std::vector<int16_t> states_;
    std::vector<token_value_t> values_;
};

bool parser_t::open_block(const std::string& name, const token_value_t* parent_token, const token_value_t& lookahead)
{
    def_object_t* parent = nullptr;
    if (parent_token) {
        parent = document_->find_object(parent_token->word.c_str(), -1, true);
        if (!parent) {
            log_error("[def parse] %s:%d inheritance from non-existing object '%s'", scanner_.file_name(),
                      scanner_.line(), parent_token->word.c_str());
            return false;
        }
    }
    if (block_depth_ >= max_open_blocks) {
        message("dpair stack overflow", lookahead);
        return false;
    }
    def_object_t* object = document_->find_object(name.c_str());
    if (!object) {
        // A dotted head reopens a deep object, and blocks nest inside it: a
        // new object may lie deeper than the blocks open, deeper than a text
        // written for it could open again.
        const uint32_t depth = document_->owner() ? document_->owner()->depth() + 1 : 0;
        if (depth >= def_max_object_depth) {
            log_error("[def parse] %s:%d the object '%s' nests deeper than %u levels", scanner_.file_name(),
                      scanner_.line(), name.c_str(), def_max_object_depth);
            return false;
        }
        object = document_->create_object(name.c_str());
        document_->insert_object(object);
    }
    if (parent) {
        // Copies are budgeted by the text read: heirs of heirs can double
        // the objects with every line.
        uint64_t left = 0;
        const bool budgeted = copy_budget_left(left);
        const uint64_t granted = left;
        const bool copied = budgeted && object->inherit(parent, parent_token->word.c_str(), &left);
        session.copies += granted - left;
        if (!copied) {
            log_error("[def parse] %s:%d inheritance from '%s' copies more than the text allows or nests deeper than "
                      "%u levels",
                      scanner_.file_name(), scanner_.line(), parent_token->word.c_str(), def_max_object_depth);
            return false;
        }
    }
    blocks_[block_depth_++] = {document_, object_};
    object_ = object;
    document_ = object->nested();
    return true;
}

bool parser_t::reduce(int production, const token_value_t& lookahead)
{
    const size_t base = values_.size() - size_t(productions[production].length);
    token_value_t* rhs = values_.data() + base;
    switch (production) {
    case 8: {
        const char* text = scanner_.space()->block_data(rhs[1].block);
        std::string joined;
        if (!join_def_path(directory_, text, joined)) {
            log_error("[def parse] %s:%d external definitions path longer than 63 characters '%s'",
                      scanner_.file_name(), scanner_.line(), joined.c_str());
            return false;
        }
        const char* path = joined.c_str();
        // A file that loads itself, directly or through others, would parse
        // without end; and each load may load eight more.
        for (const std::string& open : session.files) {
            if (open == joined) {
                log_error("[def parse] %s:%d external definitions '%s' are already being read", scanner_.file_name(),
                          scanner_.line(), path);
                return false;
            }
        }
        if (session.external_loads >= max_external_loads) {
            log_error("[def parse] %s:%d more than %u external definition files in one read: '%s'",
                      scanner_.file_name(), scanner_.line(), max_external_loads, path);
            return false;
        }
        ++session.external_loads;
        if (!document_->load_external(path)) {
            log_error("[def parse] %s:%d error loading external definitions from '%s'", scanner_.file_name(),
                      scanner_.line(), path);
            return false;
        }
        break;
    }
    case 11:
    case 12:
        if (block_depth_ == 0) {
            message("dpair stack underflow", lookahead);
            break;
        }
        --block_depth_;
        document_ = blocks_[block_depth_].document;
        object_ = blocks_[block_depth_].object;
        break;
    case 13:
        return open_block(rhs[1].word, nullptr, lookahead);
    case 14:
    case 15:
        return open_block(rhs[1].word, &rhs[3], lookahead);
    case 21:
    case 22:
        if (object_) {
            const char* text =
                production == 21 ? scanner_.space()->block_data(rhs[2].block) : rhs[2].word.c_str();
            object_->store_value(normalize_def_name(rhs[0].word.c_str()), text);
        }
        break;
    default:
        break;
    }
    return true;
}

bool parser_t::parse()
{
    states_.push_back(0);
    values_.emplace_back();
    token_value_t lookahead = scanner_.next();
    for (;;) {
        // Whatever the grammar makes of a text cut short by an include that
        // was not read, the document is not what the file says.
        if (scanner_.refused()) {
            free_block(lookahead);
            return false;
        }
        const int state = states_.back();
        const int16_t action = action_table[state][lookahead.token];
        if (action == accept_action) {
            free_block(lookahead);
            return true;
        }
        if (action == 0) {
            message("syntax error", lookahead);
            free_block(lookahead);
            return false;
        }
        if (action > 0) {
            if (states_.size() >= max_parser_states) {
                message("parser stack overflow", lookahead);
                free_block(lookahead);
                return false;
            }
            states_.push_back(action);
            values_.push_back(std::move(lookahead));
            lookahead = scanner_.next();
            continue;
        }
        const int production = -action;
        if (!reduce(production, lookahead)) {
            free_block(lookahead);
            return false;
        }
        const size_t length = size_t(productions[production].length);
        for (size_t i = 0; i < length; ++i) {
            free_block(values_.back());
            values_.pop_back();
            states_.pop_back();
        }
        const int target = goto_table[states_.back()][productions[production].lhs];
        if (!target)
            def_scanner_fault("fatal def parser internal error--no goto state");
        states_.push_back(int16_t(target));
        values_.emplace_back();
    }
}

// The shared text space when the render library made one, else one for this
// parse alone.
struct text_space_lease_t {
    std::unique_ptr<chunk_space_t> own;
    chunk_space_t* space;
    text_space_lease_t()
    {
        if (!shared_text_space)
            own = std::make_unique<chunk_space_t>(text_space_size);
        space = shared_text_space ? shared_text_space : own.get();
    }
};

}  // namespace

bool def_document_t::parse_buffer(size_t length, const char* text, const char* directory, const char* file_name)
{
    clear();
    session_scope_t scope(file_name, length);
    text_space_lease_t lease;
    scanner_t scanner(text, length, directory, file_name, lease.space);
    parser_t parser(this, scanner, directory);
    return parser.parse();
}

std::vector<def_scanned_token_t> def_scan_text(const char* text, size_t length, const char* directory,
                                               const char* file_name)
{
    std::vector<def_scanned_token_t> tokens;
    session_scope_t scope(file_name, length);
    text_space_lease_t lease;
    scanner_t scanner(text, length, directory, file_name, lease.space);
    for (;;) {
        token_value_t value = scanner.next();
        tokens.push_back({value.token, value.word, scanner.line()});
        if (value.block)
            lease.space->free(value.block);
        if (value.token == def_tok_end)
            return tokens;
    }
}

void def_reader_create_text_space()
{
    if (!shared_text_space)
        shared_text_space = new chunk_space_t(text_space_size);
}

void def_reader_free_text_space()
{
    delete shared_text_space;
    shared_text_space = nullptr;
}

bool def_reader_has_text_space() { return shared_text_space != nullptr; }

}  // namespace zarel
