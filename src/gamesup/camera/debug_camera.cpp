#include "gamesup/camera/debug_camera.h"

#include <cmath>
#include <cstdlib>

#include "input/input_triggers.h"
#include "system/cvar.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(debug_camera_u, "debug_camera")

namespace {

constexpr float radians_per_degree = 0.017453293f;
constexpr float two_pi = 6.2831855f;

float impulse_value(const char* name)
{
    const input_impulse_t* impulse = input_find_impulse(name);
    return impulse ? impulse->value : 0.0f;
}

bool impulse_held(const char* name) { return impulse_value(name) != 0.0f; }

// Read from the variable's text every frame, so a console change takes at
// once; a variable not registered (yet) takes its default.
double real_setting(const char* name, double fallback)
{
    const cvar_t* variable = find_cvar(name);
    const char* text = variable ? cvar_value_string(variable) : nullptr;
    return text ? std::strtod(text, nullptr) : fallback;
}

float wrap_angle(float angle) { return std::fmod(std::fmod(angle, two_pi) + two_pi, two_pi); }

}  // namespace

void debug_camera_u::update(float dt)
{
    if (real_setting("g_developer", 0.0) != 0.0)
        fly(dt);
    view_offset = position_offset;
    orientation = quat_from_euler_radians(view_angles);
    post_update(dt);
}

// The traffic vehicle to follow comes with the game's camera; without
// traffic there is none to take.
void debug_camera_u::reset() { update(0.0f); }

void debug_camera_u::fly(float dt)
{
    if (!(dt > 0.0f))
        return;
    constexpr int32_t mouse_control = 1;
    if (!(control_mode == mouse_control && !impulse_held("mc_cam_rot"))) {
        const float scale = mouse_sensitivity * radians_per_degree;
        view_angles.x = wrap_angle(view_angles.x + (impulse_value("mleft") - impulse_value("mright")) * scale);
        view_angles.y = wrap_angle(view_angles.y + (impulse_value("mlookup") - impulse_value("mlookdown")) * scale);
    }
    vec3_t direction{0.0f, 0.0f, 0.0f};
    if (impulse_held("cforward"))
        direction.z = -1.0f;
    if (impulse_held("cbackward"))
        direction.z += 1.0f;
    if (impulse_held("cleft"))
        direction.x = -1.0f;
    if (impulse_held("cright"))
        direction.x += 1.0f;
    const bool referenced = reference_mode || second_reference_mode;
    if (!referenced)
        direction = quat_rotate_vector(quat_from_euler_radians(view_angles), direction);
    if (impulse_held("cdown"))
        direction.y -= 1.0f;
    if (impulse_held("cup"))
        direction.y += 1.0f;
    const float length = vec3_length(direction);
    if (!(length > 0.0f))
        return;
    const vec3_t move = direction * (dt * float(real_setting("g_flyspeed", 100.0)) / length);
    if (referenced) {
        // Sideways and vertical parts go to the reference offsets; the
        // game's subclass places the camera from them.
        reference_offsets.x += move.x;
        reference_offsets.y += move.y;
        accumulated_move += move;
    } else if (accumulate_mode) {
        accumulated_move += move;
    } else {
        move_by(move);
    }
}

}  // namespace zarel
