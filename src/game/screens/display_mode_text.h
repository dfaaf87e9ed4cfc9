// The display mode as the options write it: "WxHxBITSxREFRESH" (refresh 0
// is the default rate), the "g_mode" line that switches to one, and the
// order of the resolution rows.
#pragma once

#include <cstdint>
#include <string>

namespace zarel {

struct mode_parts_t {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int32_t refresh = 0;
};

// The four parts split at "x"; a missing part, or one that is not a whole
// number in int32 range, reads 0.
mode_parts_t split_mode_text(const char* text);

// A word "g_mode" may carry: letters, digits, '_' and '-', not empty. A
// value read from a config file holding a blank or ';' would change the
// command line.
bool is_mode_word(const char* text);

// Posts "g_mode <device> <mode> <0|1> <msaa>" with "r_device"'s value; false
// and an error line, posting nothing, when the device or the mode is no
// single word.
bool post_mode_command(const char* mode, bool fullscreen, int32_t msaa);

// By width, then height, ascending, read from the "WxH" texts; negative
// when the first goes before, 0 for equal rows.
int compare_resolution_rows(const std::string& first, const std::string& second);

}  // namespace zarel
