/*
 * Mode texts are taken apart here into numbers, for comparing and sorting, and checked as single
 * words before they go into a command line. Parsing never fails outright: bad parts become 0,
 * while posting refuses bad words.
 */
#include "game/screens/display_mode_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "system/console.h"
#include "system/cvar.h"
#include "system/log.h"

namespace zarel {

namespace {

// Not through tokenize_string: a text of more parts than its word table
// holds must still give its first four.
int32_t mode_part(std::string_view part)
{
    // Eleven characters are enough for "-2147483648", the longest int32 value; longer parts read 0
    // without being parsed.
    if (part.empty() || part.size() > 11)
        return 0;
    // Copied because strtol needs a terminated text and a string_view into the middle of one is
    // not terminated.
    const std::string text(part);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return int32_t(value);
}

bool mode_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

mode_parts_t split_mode_text(const char* text)
{
    int32_t parts[4] = {};
    std::string_view rest = text ? text : "";
    // "1920x1080" fills the first two parts and stops at the missing separator, leaving bits and
    // refresh at 0. Anything after a fourth part is ignored.
    for (int32_t& part : parts) {
        const size_t cut = rest.find('x');
        part = mode_part(rest.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

bool is_mode_word(const char* text)
{
    if (!text || !*text)
        return false;
    for (const char* c = text; *c; ++c)
        if (!mode_char(*c))
            return false;
    return true;
}

bool post_mode_command(const char* mode, bool fullscreen, int32_t msaa)
{
    const cvar_t* device = find_cvar("r_device");
    // A missing r_device gives an empty name, which fails the word test below.
    const char* device_name = device ? cvar_value_string(device) : "";
    if (!is_mode_word(device_name) || !is_mode_word(mode)) {
        log_error("[ui] The display mode '%s' of the device '%s' is no single word; the mode is not changed.",
                  mode ? mode : "", device_name ? device_name : "");
        return false;
    }
    char line[256];
    std::snprintf(line, sizeof line, "g_mode %s %s %d %d", device_name, mode, fullscreen ? 1 : 0, msaa);
    return post_command(command_queue_immediate, line);
}

int compare_resolution_rows(const std::string& first, const std::string& second)
{
    const mode_parts_t a = split_mode_text(first.c_str());
    const mode_parts_t b = split_mode_text(second.c_str());
    // Compared as numbers, so 960x720 goes before 1920x1080, which text order would reverse.
    if (a.width != b.width)
        return a.width < b.width ? -1 : 1;
    if (a.height != b.height)
        return a.height < b.height ? -1 : 1;
    return 0;
}

}  // namespace zarel
