#include "game/control_options.h"

#include <cstdlib>

#include "system/cvar.h"

namespace zarel {

namespace {

gearbox_choice_listener_t gearbox_listener = nullptr;
void* gearbox_listener_context = nullptr;
mirrors_choice_listener_t mirrors_listener = nullptr;
void* mirrors_listener_context = nullptr;

// The change is accepted; a running drive switches its gearbox.
bool on_gearbox_choice(cvar_t*, const char* proposed)
{
    if (gearbox_listener)
        gearbox_listener(gearbox_listener_context, std::strtol(proposed ? proposed : "", nullptr, 0) == 1);
    return true;
}

// The change is accepted; a running drive shows or hides the cab's mirrors.
bool on_mirrors_choice(cvar_t*, const char* proposed)
{
    if (mirrors_listener)
        mirrors_listener(mirrors_listener_context, std::strtol(proposed ? proposed : "", nullptr, 0) != 0);
    return true;
}

// Archived with the profile's settings (save group 1).
constinit cvar_t g_mouse_control = make_cvar("g_mouse_control", "0", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_ff = make_cvar("g_joy_axis_ff", "1", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_steer_sens = make_cvar("g_joy_axis_steer_sens", "0.6", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_throttle = make_cvar("g_joy_axis_throttle", "1", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_throttle_dz = make_cvar("g_joy_axis_throttle_dz", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_brake = make_cvar("g_joy_axis_brake", "1", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_brake_dz = make_cvar("g_joy_axis_brake_dz", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_steer = make_cvar("g_joy_axis_steer", "0", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_steer_dz = make_cvar("g_joy_axis_steer_dz", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_look_updown = make_cvar("g_joy_axis_look_updown", "7", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_look_updown_dz = make_cvar("g_joy_axis_look_updown_dz", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_look_leftright = make_cvar("g_joy_axis_look_leftright", "7", CVAR_INT, 1, 1);
constinit cvar_t g_joy_axis_look_leftright_dz =
    make_cvar("g_joy_axis_look_leftright_dz", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_axis_combine = make_cvar("g_joy_axis_combine", "1", CVAR_INT, 1, 1);
constinit cvar_t g_steering_func_param = make_cvar("g_steering_func_param", "0.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_joy_ff_gain = make_cvar("g_joy_ff_gain", "1.0", CVAR_FLOAT, 1, 1);
constinit cvar_t g_atrans = make_cvar("g_atrans", "1", CVAR_INT, 1, 1, on_gearbox_choice);
constinit cvar_t g_developer = make_cvar("g_developer", "0", CVAR_INT, 0, 0);
constinit cvar_t g_mirrors = make_cvar("g_mirrors", "1", CVAR_INT, 1, 1, on_mirrors_choice);

}  // namespace

void register_control_option_cvars(int32_t phase)
{
    for (cvar_t* variable :
         {&g_mouse_control, &g_joy_axis_ff, &g_joy_axis_steer_sens, &g_joy_axis_throttle, &g_joy_axis_throttle_dz,
          &g_joy_axis_brake, &g_joy_axis_brake_dz, &g_joy_axis_steer, &g_joy_axis_steer_dz, &g_joy_axis_look_updown,
          &g_joy_axis_look_updown_dz, &g_joy_axis_look_leftright, &g_joy_axis_look_leftright_dz,
          &g_joy_axis_combine, &g_steering_func_param, &g_joy_ff_gain, &g_atrans, &g_developer, &g_mirrors}) {
        if (phase == 1)
            cvar_register(variable, false);
        else if (phase == 2)
            cvar_unregister(variable);
    }
}

void set_gearbox_choice_listener(gearbox_choice_listener_t listener, void* context)
{
    gearbox_listener = listener;
    gearbox_listener_context = context;
}

void set_mirrors_choice_listener(mirrors_choice_listener_t listener, void* context)
{
    mirrors_listener = listener;
    mirrors_listener_context = context;
}

}  // namespace zarel
