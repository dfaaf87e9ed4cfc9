// The language tables "/script/<language>/local.def": a `.def` document
// whose object "translate" maps localisation keys to texts, stored
// scrambled. The table tool writes them with these functions and the
// localiser reads them through the descrambling reader, so the two follow
// this one definition.
//
// A table's source is plain text, one entry a line: "key = text". Blank
// lines and lines beginning with "#" are skipped. Keys are lower-case
// letters, digits and "_"; a text is kept as written (a "\n" in it stays two
// characters, which the screens turn into a line break) and may not hold a
// double quote, which the `.def` format cannot escape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarel {

constexpr const char* language_table_object = "translate";
constexpr uint8_t language_table_cipher_parameter = 0x4C;

struct language_entry_t {
    std::string key;
    std::string text;
};

// False with the first fault ("line N: ...") in error.
bool parse_language_source(const std::string& source, std::vector<language_entry_t>& out, std::string& error);
// The plain `.def` text of the table.
std::string language_table_text(const std::vector<language_entry_t>& entries);
// The table as it is stored: its text scrambled.
std::string encode_language_table(const std::vector<language_entry_t>& entries);

}  // namespace zarel
