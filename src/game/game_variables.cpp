/*
 * Defines the console variables of the engine side and of the game, and lists them in two tables
 * through which they are registered, unregistered and handed out as spans. The setters turn an
 * integer into text, store it in its variable and then start what depends on the new value: saving
 * the settings or refreshing the active controller's cached segments. A change of the collision
 * box choice acts on the physics scene of the current controller instead. The variables are shared
 * state of the whole program, so the order of storing first and reacting second matters
 * throughout.
 */
#include "game/game_variables.h"

#include <cstdio>
#include <cstdlib>

#include "game/control_options.h"
#include "game/game_process.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/segment/segment_cache.h"

namespace zarel {

namespace {

// The engine-side game process: display, language, input, developer.
constinit cvar_t g_trackir = make_cvar("g_trackir", "1", CVAR_INT, 1, 1);
constinit cvar_t g_detail_veg = make_cvar("g_detail_veg", "2", CVAR_INT, 1, 1);
constinit cvar_t g_reflection = make_cvar("g_reflection", "1", CVAR_INT, 1, 1);
constinit cvar_t g_ignore_low_fps = make_cvar("g_ignore_low_fps", "0", CVAR_INT, 1, 0);
constinit cvar_t g_cache_vlimit =
    make_cvar("g_cache_vlimit", "16384", CVAR_INT, 1, 0, segment_cache_vertex_limit_changed);
// The callback stands in the initialiser, so it belongs to the variable itself and not to one
// setter.
constinit cvar_t g_colbox = make_cvar("g_colbox", "0", CVAR_INT, 1, 0, collision_box_choice_changed);
constinit cvar_t g_lang = make_cvar("g_lang", "", CVAR_STRING, 1, 0);
constinit cvar_t g_flyspeed = make_cvar("g_flyspeed", "100.0", CVAR_FLOAT, 1, 0);
constinit cvar_t g_joy_axis_steer = make_cvar("g_joy_axis_steer", "0", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_steer_dz = make_cvar("g_joy_axis_steer_dz", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_steer_sens = make_cvar("g_joy_axis_steer_sens", "0.6", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_combine = make_cvar("g_joy_axis_combine", "1", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_ff = make_cvar("g_joy_axis_ff", "1", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_throttle = make_cvar("g_joy_axis_throttle", "1", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_throttle_dz = make_cvar("g_joy_axis_throttle_dz", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_ff_gain = make_cvar("g_joy_ff_gain", "1.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_brake = make_cvar("g_joy_axis_brake", "1", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_brake_dz = make_cvar("g_joy_axis_brake_dz", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_steering_func_param = make_cvar("g_steering_func_param", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_look_updown = make_cvar("g_joy_axis_look_updown", "7", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_look_updown_dz = make_cvar("g_joy_axis_look_updown_dz", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_look_leftright = make_cvar("g_joy_axis_look_leftright", "7", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_look_leftright_dz =
    make_cvar("g_joy_axis_look_leftright_dz", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_mouse_control = make_cvar("g_mouse_control", "0", CVAR_INT, 1, 1);
constinit cvar_t g_developer = make_cvar("g_developer", "0", CVAR_INT, 1, 0);
constinit cvar_t r_device = make_cvar("r_device", "gl", CVAR_STRING, 1, 0);
constinit cvar_t r_mode = make_cvar("r_mode", "", CVAR_STRING, 1, 0);
constinit cvar_t r_fullscreen = make_cvar("r_fullscreen", "1", CVAR_INT, 1, 0);
constinit cvar_t r_msaa = make_cvar("r_msaa", "4", CVAR_INT, 1, 0);
constinit cvar_t r_gamma = make_cvar("r_gamma", "1.0", CVAR_FLOAT, 1, 0);

// The game: gameplay, the player's cab, camera and HUD.
constinit cvar_t g_atrans = make_cvar("g_atrans", "1", CVAR_INT, 1, 1, gearbox_choice_changed);
constinit cvar_t g_rev_beep = make_cvar("g_rev_beep", "1", CVAR_INT, 1, 1);
constinit cvar_t g_mirrors = make_cvar("g_mirrors", "1", CVAR_INT, 1, 1, mirrors_choice_changed);
constinit cvar_t g_interior_fov = make_cvar("g_interior_fov", "0", CVAR_INT, 1, 1);
constinit cvar_t g_actor_cam = make_cvar("g_actor_cam", "2", CVAR_INT, 1, 1);
constinit cvar_t g_ui_mirrors = make_cvar("g_ui_mirrors", "0", CVAR_INT, 1, 1);
constinit cvar_t g_hud_visible = make_cvar("g_hud_visible", "1", CVAR_INT, 1, 1);
constinit cvar_t g_profile = make_cvar("g_profile", "0", CVAR_INT, 1, 0);

// Registration and the spans go by this table alone: a variable defined above but not listed here
// is reached by neither. The pointers are const, the variables behind them are not. An entry
// belongs in one of the two tables, or it would be registered twice.
cvar_t* const core_game_table[] = {
    &g_trackir,
    &g_detail_veg,
    &g_reflection,
    &g_ignore_low_fps,
    &g_cache_vlimit,
    &g_colbox,
    &g_lang,
    &g_flyspeed,
    &g_joy_axis_steer,
    &g_joy_axis_steer_dz,
    &g_joy_axis_steer_sens,
    &g_joy_axis_combine,
    &g_joy_axis_ff,
    &g_joy_axis_throttle,
    &g_joy_axis_throttle_dz,
    &g_joy_ff_gain,
    &g_joy_axis_brake,
    &g_joy_axis_brake_dz,
    &g_steering_func_param,
    &g_joy_axis_look_updown,
    &g_joy_axis_look_updown_dz,
    &g_joy_axis_look_leftright,
    &g_joy_axis_look_leftright_dz,
    &g_mouse_control,
    &g_developer,
    &r_device,
    &r_mode,
    &r_fullscreen,
    &r_msaa,
    &r_gamma,
};

cvar_t* const game_table[] = {
    &g_atrans, &g_rev_beep, &g_mirrors, &g_interior_fov, &g_actor_cam, &g_ui_mirrors, &g_hud_visible, &g_profile,
};

// Phase 1 registers and phase 2 unregisters, both in table order; with another phase the loop runs
// through without effect.
void register_table(std::span<cvar_t* const> table, int32_t phase)
{
    for (cvar_t* variable : table) {
        if (phase == 1)
            cvar_register(variable, false);
        else if (phase == 2)
            cvar_unregister(variable);
    }
}

void store_int(cvar_t& variable, int32_t value)
{
    // The longest int32_t text, "-2147483648", takes 11 characters and the terminator, so 16 bytes
    // hold every value.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    cvar_set_value(&variable, text);
}

}  // namespace

// The span views a table of static storage, so it may be kept for as long as the program runs.
std::span<cvar_t* const> core_game_cvars() { return core_game_table; }
std::span<cvar_t* const> game_cvars() { return game_table; }

void register_core_game_cvars(int32_t phase) { register_table(core_game_table, phase); }
void register_game_cvars(int32_t phase) { register_table(game_table, phase); }

// Looks at the first character alone: "1" and "10" turn the mode on, while "0", "2" and "01" leave
// it off.
bool developer_mode_on() { return cvar_value_string(&g_developer)[0] == '1'; }

// Works from the proposed text and does not read g_colbox. The callback gets no process, so it
// finds the controller through core_ctrl_u::current().
bool collision_box_choice_changed(cvar_t*, const char* proposed)
{
    core_ctrl_u* controller = core_ctrl_u::current();
    // Without a controller, with an editor, or before a physics scene exists, nothing is switched.
    // Base 0 lets strtol take decimal, hexadecimal and octal: "1" and "0x10" give
    // PHYSICS_DEBUG_always, while "0", a null and a text without a leading number give
    // PHYSICS_DEBUG_follow.
    if (controller && !controller->get_editor() && controller->physics_scene)
        controller->physics_scene->debug_draw_mode =
            std::strtol(proposed ? proposed : "", nullptr, 0) != 0 ? PHYSICS_DEBUG_always : PHYSICS_DEBUG_follow;
    // The result is the same whether or not a scene was there to switch.
    return true;
}

// Stores before saving, so that save_settings runs with the new value in place. The process
// decides what saving means, as save_settings is virtual and empty on the engine side.
void set_profile_cvar_int(cvar_t& variable, core_game_proc_t& process, int32_t value)
{
    store_int(variable, value);
    process.save_settings();
}

// Stores the value in every mode, but refreshes only in a drive or a preview with an active
// controller. The store must come first, or the pieces rebuilt by the refresh would still read the
// old choice.
void set_reflection_option(core_game_proc_t& process, int32_t value)
{
    store_int(g_reflection, value);
    // The water pieces read the choice when they are built.
    constexpr int32_t mode_drive = 4;
    // Both numbers must stay equal to GAME_MODE_drive and GAME_MODE_preview, since game_mode is
    // compared with them.
    constexpr int32_t mode_preview = 5;
    if (process.game_mode == mode_drive || process.game_mode == mode_preview)
        if (core_ctrl_u* controller = process.active_controller.get())
            controller->refresh_cached_segments();
}

// Only the value 0 refreshes the cached segments, and in any game mode that has an active
// controller: going from 2 to 0 refreshes at once, going from 0 to 2 just stores the number.
void set_detail_vegetation_option(core_game_proc_t& process, int32_t value)
{
    store_int(g_detail_veg, value);
    if (value == 0)
        if (core_ctrl_u* controller = process.active_controller.get())
            controller->refresh_cached_segments();
}

}  // namespace zarel
