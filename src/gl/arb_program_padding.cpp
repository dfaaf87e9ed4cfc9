/*
 * Counts the instructions in an ARB program's text and lengthens short fragment programs with
 * moves placed just before the last END token. The scan is lexical: comments are blanked, the body
 * is cut at semicolons and each statement is judged by its first word. Blanking keeps the text's
 * length, so a position found in the blanked copy is also valid in the original.
 */
#include "gl/arb_program_padding.h"

#include <array>
#include <cctype>

namespace zarel::gl {

namespace {

constexpr std::string_view scratch_register = "zl_padding_scratch";

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with comments blanked, so that positions stay where they were.
std::string without_comments(std::string_view text)
{
    std::string plain(text);
    bool in_comment = false;
    for (char& c : plain) {
        if (c == '\n')
            in_comment = false;
        else if (c == '#')
            in_comment = true;
        if (in_comment)
            c = ' ';
    }
    return plain;
}

std::string_view first_word(std::string_view statement)
{
    size_t start = 0;
    while (start < statement.size() && !is_word_char(statement[start]))
        ++start;
    size_t end = start;
    while (end < statement.size() && is_word_char(statement[end]))
        ++end;
    return statement.substr(start, end - start);
}

bool is_declaration(std::string_view word)
{
    static constexpr std::array<std::string_view, 7> declarations = {"TEMP",   "PARAM", "ATTRIB", "OUTPUT",
                                                                      "OPTION", "ALIAS", "ADDRESS"};
    for (std::string_view declaration : declarations)
        if (word == declaration)
            return true;
    return false;
}

// Where the last END token starts, or npos.
size_t last_end(const std::string& plain)
{
    // Searches backwards and rejects matches inside longer words. In "END; LEND" the match at 6
    // follows the letter L, so the next search starts at 5 and finds the token at 0.
    size_t at = plain.size();
    while (at > 0) {
        at = plain.rfind("END", at - 1);
        if (at == std::string::npos)
            return at;
        const bool starts = at == 0 || !is_word_char(plain[at - 1]);
        const bool ends = at + 3 >= plain.size() || !is_word_char(plain[at + 3]);
        if (starts && ends)
            return at;
    }
    return std::string::npos;
}

}  // namespace

uint32_t count_arb_instructions(std::string_view text)
{
    std::string plain = without_comments(text);
    // The header is no statement: "!!ARBfp1.0" runs into the first one.
    if (plain.rfind("!!", 0) == 0) {
        // The header would otherwise make "ARBfp1" the first word, and a leading TEMP statement
        // would be counted as an instruction.
        const size_t line_end = plain.find('\n');
        plain.erase(0, line_end == std::string::npos ? plain.size() : line_end);
    }
    const size_t end = last_end(plain);
    const std::string_view body = std::string_view(plain).substr(0, end == std::string::npos ? plain.size() : end);
    // END has no semicolon, so the loop below can't see it and it is counted here.
    uint32_t count = end == std::string::npos ? 0 : 1;
    size_t start = 0;
    for (size_t semicolon = body.find(';'); semicolon != std::string_view::npos;
         start = semicolon + 1, semicolon = body.find(';', start)) {
        const std::string_view word = first_word(body.substr(start, semicolon - start));
        if (!word.empty() && !is_declaration(word))
            ++count;
    }
    return count;
}

std::string pad_arb_fragment_program(std::string_view text)
{
    if (text.rfind("!!ARBfp", 0) != 0)
        return std::string(text);
    const size_t end = last_end(without_comments(text));
    const uint32_t count = count_arb_instructions(text);
    if (end == std::string::npos || count >= arb_fragment_min_instructions)
        return std::string(text);
    std::string padding = "TEMP " + std::string(scratch_register) + ";\n";
    // With a count of 4 this adds six moves and reaches 10; the TEMP line is a declaration and
    // adds nothing to the count.
    for (uint32_t i = count; i < arb_fragment_min_instructions; ++i)
        padding += "MOV " + std::string(scratch_register) + ", {0, 0, 0, 0};\n";
    std::string padded(text);
    padded.insert(end, padding);
    return padded;
}

}  // namespace zarel::gl
