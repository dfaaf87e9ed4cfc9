// Console variables: named settings registered by modules, preset from the
// command line or "uset", chained when two modules register one name.
#pragma once

#include <cstdint>
#include <string>

namespace zarel {

enum cvar_type_t : int32_t {
    CVAR_INT = 0,
    CVAR_FLOAT = 1,
    CVAR_STRING = 2,
};

struct cvar_t;
using cvar_callback_t = bool (*)(cvar_t* variable, const char* proposed);

struct cvar_t {
    static constexpr unsigned name_size = 32;
    static constexpr unsigned default_size = 84;
    static constexpr unsigned value_size = 81;
    static constexpr unsigned max_value_length = 80;

    char name[name_size] = {};
    char default_text[default_size] = {};
    int32_t type = CVAR_STRING;
    cvar_callback_t callback = nullptr;
    uint8_t archive = 0;
    uint8_t read_only = 0;
    int32_t save_group = 0;
    uint32_t hash = 0;  // 0 while not registered
    uint8_t modified = 0;
    uint8_t shadow = 0;
    char value_text[value_size] = {};
    char* value = nullptr;
    char* default_value = nullptr;
    cvar_t* chain_next = nullptr;
    cvar_t* chain_prev = nullptr;
    cvar_t* list_next = nullptr;
    cvar_t* list_prev = nullptr;
};

namespace cvar_detail {
// Copies at most size - 1 characters and terminates; a null text is empty.
constexpr void copy_text(char* target, unsigned size, const char* text)
{
    unsigned length = 0;
    if (text)
        for (; length + 1 < size && text[length]; ++length)
            target[length] = text[length];
    target[length] = '\0';
}
}  // namespace cvar_detail

// Builds a static record the way modules declare theirs. Constant, so that a
// module's record stands complete before the entry point and its
// registration can wait for the module's init code.
constexpr cvar_t make_cvar(const char* name, const char* default_text, int32_t type, uint8_t archive,
                           int32_t save_group, cvar_callback_t callback = nullptr, uint8_t read_only = 0)
{
    cvar_t r;
    cvar_detail::copy_text(r.name, cvar_t::name_size, name);
    cvar_detail::copy_text(r.default_text, cvar_t::default_size, default_text);
    r.type = type;
    r.archive = archive;
    r.save_group = save_group;
    r.callback = callback;
    r.read_only = read_only;
    return r;
}

uint32_t cvar_name_hash(const char* name);
cvar_t* find_cvar(const char* name);
void cvar_register(cvar_t* record, bool shadow);
void cvar_unregister(cvar_t* record);
// The target's value stands for the record's from now on (reads and writes go
// down the link); null ends the record's link. A link that would lead back to
// the record is refused.
void cvar_link(cvar_t* record, cvar_t* target);
const char* cvar_value_string(const cvar_t* record);
bool cvar_set_value(cvar_t* record, const char* text);
bool cvar_is_read_only(const cvar_t* record);
int32_t cvar_get_int(const cvar_t* record);
float cvar_get_float(const cvar_t* record);
// Creates and registers a shadow record (name cut to 31 characters, archived,
// save group 0); null when the name is taken.
cvar_t* create_shadow_cvar(const char* name, const char* default_text);
void free_shadow_cvars();
// Logs the name, the current value and, unless read-only, the default.
void cvar_print(const cvar_t* record);
// The console's fallback for a line whose first word is no command: prints or
// sets the variable it names. True when the first word is a variable, also
// when the change was refused.
bool cvar_command(const char* line);
// Sets every registered variable of save group 1 back to its default.
void reset_profile_cvars();

// The configuration text of one save group: a header, then one "uset" line
// per archived, non-shadow variable of the group, newest registration first.
// Values are escaped so that "exec" reads every one back unchanged.
std::string cvar_config_text(int32_t save_group);
// Appends the group's configuration text to the file.
void write_cvars(const char* path, int32_t save_group);
// Replaces the file by the group's configuration text; the old file stays
// when the new one cannot be written.
void save_cvars_to_file(const char* path, int32_t save_group);

struct display_mode_t {
    char device_name[128] = {};
    uint8_t full_screen = 0;
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t bits_per_pixel = 16;
    uint32_t refresh_rate = 60;
    uint32_t multisample = 0;
};

// Reads "width x height x bits x refresh" (missing words keep 640, 480, 16
// and 60); multisample_text may be null.
void parse_video_mode(const char* device_name, display_mode_t& record, const char* mode_text, bool full_screen,
                      const char* multisample_text);
// The newest registration first.
cvar_t* cvar_list_head();

}  // namespace zarel
