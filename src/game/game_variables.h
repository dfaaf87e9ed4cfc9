// The game's console variables: the table of the engine-side game process
// (display, language, input and developer switches) and the table of the
// game itself (gameplay and the player's camera and HUD choices). Every one
// is archived: save group 0 goes to "/home/config.cfg", group 1 to the
// active profile's "config.cfg".
#pragma once

#include <cstdint>
#include <span>

#include "system/cvar.h"

namespace zarel {

class core_game_proc_t;

// In registration order.
std::span<cvar_t* const> core_game_cvars();
std::span<cvar_t* const> game_cvars();

// Phase 1 registers the table in its order, 2 unregisters it; any other
// value leaves it alone.
void register_core_game_cvars(int32_t phase);
void register_game_cvars(int32_t phase);

// "g_developer" is on when its text begins with "1" (so "10" is on, " 1"
// is not).
bool developer_mode_on();

// "g_colbox": the collision boxes of the live map's physics world are drawn
// while the value is not 0; the editor draws its own and is left alone.
bool collision_box_choice_changed(cvar_t* variable, const char* proposed);

// The option screens' setters; each stores the value written with "%d".
// Stores the value, then saves the active profile's settings.
void set_profile_cvar_int(cvar_t& variable, core_game_proc_t& process, int32_t value);
// "g_reflection"; during a drive the segments are drawn again under it.
void set_reflection_option(core_game_proc_t& process, int32_t value);
// "g_detail_veg"; 0 makes the live map drop the detail vegetation it built.
void set_detail_vegetation_option(core_game_proc_t& process, int32_t value);

}  // namespace zarel
