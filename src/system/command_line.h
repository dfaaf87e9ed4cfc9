// The stored command line and its option look-up. An option's parameters are
// the words after it up to the next word that begins with '-'.
#pragma once

#include <cstdint>

namespace zarel {

constexpr uint32_t command_line_max_words = 128;
constexpr uint32_t command_line_text_size = 2048;

void set_command_line(const char* const* words, uint32_t count);
// Index of the first word at or after start equal to name, or -1.
int find_option(uint32_t start, const char* name);
const char* command_line_word(uint32_t index);
uint32_t command_line_count();
uint32_t command_line_option_index();
uint32_t command_line_parameter_end();

}  // namespace zarel
