// Small text routines shared by every subsystem. Null texts read as empty.
#pragma once

#include <cstddef>

#include "zlcore/strings/string_type.h"

namespace zarel {

struct cvar_t;

bool string_starts_with(string prefix, string text);
// Byte for byte: case counts, which the loaders' extension tests rely on.
bool string_ends_with(string text, string suffix);
bool cstr_equal(string a, string b);

// Decimal ("1.5", "1.5f"), "&" with the float's bit pattern in hexadecimal, or
// "$" with the same pattern byte-swapped. `out` is written only on success.
bool parse_float(string text, float& out);

// Cuts trailing tabs, line feeds, carriage returns and blanks.
void trim_trailing_whitespace(char* text);

// The last byte of the buffer is always NUL; the answer is the length the full
// text needs, so a caller can tell that it was cut.
int format_into_buffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

void cvar_set_int(cvar_t* variable, int value);

}  // namespace zarel
