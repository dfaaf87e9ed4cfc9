// The scanner of unit text files (.kul). The reader always knows which kind of
// token comes next and asks for exactly that kind, so each kind has its own
// small matcher and nothing is ever scanned twice. Blanks, line ends,
// comments and "@include" directives are skipped before every token; an
// included file's text continues the token stream where its directive stood.
//
// Texts are scanned in place: the outermost buffer belongs to the reader,
// included buffers to their frames. Every buffer ends with two NUL bytes, but
// the scanner stops at its recorded end, so a NUL inside a text is an
// ordinary unexpected character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel {

enum unit_token_kind_t : uint32_t {
    utk_valid_input,
    utk_file_magic,
    utk_open,
    utk_close,
    utk_colon,
    utk_type_name_or_close,
    utk_attribute_name_or_close,
    utk_unit_name,
    utk_index,
    utk_string_value,
    utk_string_literal,
    utk_integral_value,
    utk_integer_number,
    utk_unsigned_value,
    utk_positive_integer_number,
    utk_boolean_value,
    utk_real_number,
    utk_vector2,
    utk_vector3,
    utk_vector4,
    utk_quaternion,
    utk_enum_value,
    utk_end_of_file,
    utk_include_file_name,
};

// The kind's name as messages print it ("'{'", "unit name", ...).
const char* unit_token_kind_name(unit_token_kind_t kind);

// An attribute name the reader expects next, kept as the words a test
// against the text compares with: most entries follow the class's table, and
// the name is then matched where it stands, with no scan of its characters
// and no compare of its own. Only names the attribute-name kind could read
// (an identifier of at most 16 characters) can be expected.
struct unit_text_name_guess_t {
    uint64_t words[2] = {};
    uint64_t masks[2] = {};
    uint32_t length = 0;  // 0: nothing expected

    explicit unit_text_name_guess_t(const char* name = nullptr);
};

struct unit_text_include_frame_t {
    unit_text_include_frame_t* including = nullptr;
    uint32_t line = 1;
    // The line of the directive that opened this file, in the including file.
    uint32_t directive_line = 0;
    std::string path;
    std::vector<char> owned_text;  // empty for the outermost file
    const char* start = nullptr;
    const char* position = nullptr;
    const char* end = nullptr;
};

class unit_text_scanner_t {
public:
    // Includes nested deeper than this are refused: the chain is then almost
    // surely a cycle the path comparison could not see ("a/../x" and "x").
    static constexpr uint32_t max_include_depth = 32;
    // What the includes of one read may cost at most. Depth alone does not
    // bound the work: files that each include the next twice double it per
    // level. Real data stays far below both.
    static constexpr uint32_t default_include_file_limit = 4096;
    static constexpr uint64_t default_include_byte_limit = uint64_t(256) << 20;

    // The text is not copied; it must stay until the scanner is gone.
    unit_text_scanner_t(const char* file_name, uint32_t device_type, const char* text, size_t length);
    ~unit_text_scanner_t();
    unit_text_scanner_t(const unit_text_scanner_t&) = delete;
    unit_text_scanner_t& operator=(const unit_text_scanner_t&) = delete;

    unit_text_include_frame_t* top() const { return top_; }
    uint32_t depth() const { return uint32_t(frames_.size()); }
    void push(std::unique_ptr<unit_text_include_frame_t> frame);
    void pop();

    std::string file_name;
    uint32_t device_type;
    unit_token_kind_t expected = utk_valid_input;

    uint32_t include_file_limit = default_include_file_limit;
    uint64_t include_byte_limit = default_include_byte_limit;
    uint32_t files_included = 0;
    uint64_t bytes_included = 0;

    // What the last token held: its place in the buffer (valid until the
    // next token; a quoted unit name's place is inside its quotes) and
    // enumeration names copied to text. A string value is string_length bytes at string_text: in the
    // buffer where it needed no unescaping, else in value. Either way it is
    // valid until the next token and may hold a NUL byte.
    const char* token = nullptr;
    size_t token_length = 0;
    std::string text;
    std::string value;
    const char* string_text = nullptr;
    size_t string_length = 0;
    bool closed = false;  // a "... or closing bracket" kind read "}"
    bool quoted = false;
    int64_t signed_value = 0;
    uint64_t unsigned_value = 0;
    float real = 0.0f;
    bool boolean = false;
    vec2_t vector2{};
    vec3_t vector3{};
    vec4_t vector4{};
    quat_t quaternion;
    uint64_t index = UINT64_MAX;
    bool index_given = false;  // "[digits]"; false for "[]" and for no brackets
    bool index_append = false;  // "[]"
    bool enum_is_name = false;
    // The attribute-name kind tests these first (a null or empty one is
    // skipped); guessed is the index of the one that stood there, -1 for none.
    const unit_text_name_guess_t* guesses[2] = {};
    int32_t guessed = -1;

private:
    std::vector<std::unique_ptr<unit_text_include_frame_t>> frames_;
    unit_text_include_frame_t* top_ = nullptr;  // frames_.back(), asked for at every token
};

// The readers of each kind; unit_text_parse chooses among them.
namespace unit_text_detail {
bool read_char(unit_text_scanner_t& s, char c);
bool read_index(unit_text_scanner_t& s);
bool read_vector(unit_text_scanner_t& s, float* out, int n);
bool read_quaternion(unit_text_scanner_t& s);
bool read_end_of_file(unit_text_scanner_t& s);
bool read_magic(unit_text_scanner_t& s);
bool read_name_or_close(unit_text_scanner_t& s, bool type_name);
bool read_unit_name(unit_text_scanner_t& s);
bool read_string_value(unit_text_scanner_t& s);
bool read_integral(unit_text_scanner_t& s);
bool read_unsigned(unit_text_scanner_t& s);
bool read_boolean(unit_text_scanner_t& s);
bool read_real(unit_text_scanner_t& s);
bool read_enum(unit_text_scanner_t& s);
bool expected_kind_error(unit_text_scanner_t& s);
}  // namespace unit_text_detail

// A separator mostly stands right where the last token ended or one blank
// after it: only then is it taken here, without a call; false leaves the
// text where it was. (A text ends in two NUL bytes, so the character after
// the blank can be read.) No separator is a space or starts a comment, so
// the blank and the separator are what the general skip would pass.
__attribute__((always_inline)) inline bool unit_text_near_separator(unit_text_scanner_t& s, char c)
{
    unit_text_include_frame_t* frame = s.top();
    const char* p = frame->position;
    if (p < frame->end) {
        if (*p == c) {
            frame->position = p + 1;
            return true;
        }
        if (*p == ' ' && p[1] == c) {
            frame->position = p + 2;
            return true;
        }
    }
    return false;
}

inline bool unit_text_separator(unit_text_scanner_t& s, char c)
{
    return unit_text_near_separator(s, c) || unit_text_detail::read_char(s, c);
}

// Reads the next token of scanner.expected; false after logging the reason.
// Inline: the reader asks for a fixed kind at each place, so the choice
// below folds away there.
inline bool unit_text_parse(unit_text_scanner_t& s)
{
    using namespace unit_text_detail;
    switch (s.expected) {
    case utk_open: return unit_text_separator(s, '{');
    case utk_close: return unit_text_separator(s, '}');
    case utk_colon: return unit_text_separator(s, ':');
    case utk_index: return read_index(s);
    case utk_vector2: return read_vector(s, &s.vector2.x, 2);
    case utk_vector3: return read_vector(s, &s.vector3.x, 3);
    case utk_vector4: return read_vector(s, &s.vector4.x, 4);
    case utk_quaternion: return read_quaternion(s);
    case utk_end_of_file: return read_end_of_file(s);
    case utk_file_magic: return read_magic(s);
    case utk_type_name_or_close: return read_name_or_close(s, true);
    case utk_attribute_name_or_close: return read_name_or_close(s, false);
    case utk_unit_name: return read_unit_name(s);
    case utk_string_value: return read_string_value(s);
    case utk_integral_value: return read_integral(s);
    case utk_unsigned_value: return read_unsigned(s);
    case utk_boolean_value: return read_boolean(s);
    case utk_real_number: return read_real(s);
    case utk_enum_value: return read_enum(s);
    default: return expected_kind_error(s);
    }
}
// The position lines that precede every error about the text.
void unit_text_error_prefix(const unit_text_scanner_t& scanner);
// Opens a file named by an "@include" directive and pushes its frame.
bool unit_text_include(unit_text_scanner_t& scanner, const char* name);

}  // namespace zarel
