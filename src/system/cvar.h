// Console variables: named settings registered by modules, preset from the
// command line or "uset", chained when two modules register one name.
#pragma once

#include <cstdint>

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

// Builds a static record the way modules declare theirs.
cvar_t make_cvar(const char* name, const char* default_text, int32_t type, uint8_t archive, int32_t save_group,
                 cvar_callback_t callback = nullptr, uint8_t read_only = 0);

uint32_t cvar_name_hash(const char* name);
cvar_t* find_cvar(const char* name);
void cvar_register(cvar_t* record, bool shadow);
void cvar_unregister(cvar_t* record);
const char* cvar_value_string(const cvar_t* record);
bool cvar_set_value(cvar_t* record, const char* text);
bool cvar_is_read_only(const cvar_t* record);
int32_t cvar_get_int(const cvar_t* record);
float cvar_get_float(const cvar_t* record);
// Creates and registers a shadow record (name cut to 31 characters, archived,
// save group 0); null when the name is taken.
cvar_t* create_shadow_cvar(const char* name, const char* default_text);
void free_shadow_cvars();
// The newest registration first.
cvar_t* cvar_list_head();

}  // namespace zarel
