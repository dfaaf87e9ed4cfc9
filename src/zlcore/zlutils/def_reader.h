// Inside of the definition text reader, open to its tests: the scanner's
// tokens and its fault exit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zarel {

enum def_token_t : int {
    def_tok_end = 0,
    def_tok_string,
    def_tok_word,
    def_tok_slashword,
    def_tok_def,
    def_tok_extdefs,
    def_tok_lbrace,
    def_tok_rbrace,
    def_tok_colon,
    def_tok_dot,
    def_token_count,
};

struct def_scanned_token_t {
    def_token_t token;
    std::string text;
    int line;
};

// Scans a whole text (includes followed) and answers its tokens, the end
// token last; the scanner's messages are logged as they would be in a parse.
std::vector<def_scanned_token_t> def_scan_text(const char* text, size_t length, const char* directory,
                                               const char* file_name);

// An internal fault of the scanner: the message goes to the standard error
// stream and the program ends with exit code 2.
[[noreturn]] void def_scanner_fault(const char* message);

}  // namespace zarel
