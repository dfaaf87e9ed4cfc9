#include "gamesup/camera/debug_camera.h"

#include <cmath>
#include <cstdlib>

#include "gamesup/camera/camera_input.h"
#include "system/cvar.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(debug_camera_u, "debug_camera")

namespace {

// Read from the variable's text every frame, so a console change takes at
// once; a variable not registered (yet) takes its default.
double real_setting(const char* name, double fallback)
{
    const cvar_t* variable = find_cvar(name);
    const char* text = variable ? cvar_value_string(variable) : nullptr;
    return text ? std::strtod(text, nullptr) : fallback;
}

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
    if (camera_mouse_looks(*this)) {
        const float scale = mouse_sensitivity * camera_radians_per_degree;
        view_angles.x = wrap_turn(view_angles.x + (camera_impulse("mleft") - camera_impulse("mright")) * scale);
        view_angles.y = wrap_turn(view_angles.y + (camera_impulse("mlookup") - camera_impulse("mlookdown")) * scale);
    }
    vec3_t direction{0.0f, 0.0f, 0.0f};
    if (camera_impulse_held("cforward"))
        direction.z = -1.0f;
    if (camera_impulse_held("cbackward"))
        direction.z += 1.0f;
    if (camera_impulse_held("cleft"))
        direction.x = -1.0f;
    if (camera_impulse_held("cright"))
        direction.x += 1.0f;
    const bool referenced = reference_mode || second_reference_mode;
    if (!referenced)
        direction = quat_rotate_vector(quat_from_euler_radians(view_angles), direction);
    if (camera_impulse_held("cdown"))
        direction.y -= 1.0f;
    if (camera_impulse_held("cup"))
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
