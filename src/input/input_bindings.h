// Binding sets: `.def` documents with the objects "commands" and "impulses",
// one child per bound trigger. Four sets are compiled in; the player's own
// set (game_bindings_document) is read from and written to a file. A restore
// merges a system set and the player's set into the trigger table in one
// checked step, so a broken set never leaves the table half changed.
#pragma once

#include <cstdint>

namespace zarel {

class def_document_t;

enum input_binding_set_t : uint32_t {
    INPUT_BINDINGS_GAME = 0,
    INPUT_BINDINGS_EDITOR_TOP = 1,
    INPUT_BINDINGS_EDITOR_FREE = 2,
    INPUT_BINDINGS_VOICE_OVER = 3,
};
constexpr uint32_t input_binding_set_count = 4;

// Levels of the sets in a restore; a later level wins.
constexpr int32_t input_bindings_system_level = 2;
constexpr int32_t input_bindings_user_level = 3;
constexpr int32_t input_bindings_modal_level = 4;

// The compact texts of the built-in sets.
const char* input_binding_set_text(input_binding_set_t set);
// The parsed built-in set; null outside input_bindings_init and
// input_bindings_shutdown.
const def_document_t* input_binding_set(input_binding_set_t set);

// Makes the system set (and the user set, when given) the table's bindings;
// bindings declared as they are now stay untouched, so a held key keeps
// working. False, with nothing changed, when the system set is broken; a user
// set naming anything unknown is left out whole.
bool input_restore_bindings(const def_document_t* system, const def_document_t* user);
// One pass of a restore over a set: a dry run marks the triggers whose
// bindings the set declares differently with the level; a real run applies
// the bindings marked with the level. Null is an empty set. False when the
// set lacks an object or names an unknown trigger or impulse.
bool input_apply_binding_set(const def_document_t* set, uint8_t* impulse_marks, uint8_t* command_marks,
                             int32_t level, bool dry_run);

// Writes the trigger table into the user document (the profile's save); the
// document is then saved at the end even over a file that could not be read.
bool input_save_bindings();
// Parses the built-in sets and reads the player's set.
void input_bindings_init();
// The user document emptied, then read from the game bindings path when it
// names a file, else from "/home/controls.def" when that exists.
void input_load_user_bindings();
// Frees the built-in sets and saves and frees the user document. A file that
// was there but could not be read is left as it is (with a warning), unless
// the table was written into the document since.
void input_bindings_shutdown();

// Where the player's set is read and written before the default path; empty
// by default.
void input_set_game_bindings_path(const char* path);

}  // namespace zarel
