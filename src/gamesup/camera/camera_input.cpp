/*
 * Turns raw input into values the cameras can use directly: impulses looked up by name, where an
 * unknown name reads as zero, a joystick axis held to its range, and angles folded into one turn.
 */
#include "gamesup/camera/camera_input.h"

#include <algorithm>
#include <cmath>

#include "input/input_triggers.h"

namespace zarel {

float camera_impulse(const char* name)
{
    const input_impulse_t* impulse = input_find_impulse(name);
    return impulse ? impulse->value : 0.0f;
}

bool camera_impulse_held(const char* name) { return camera_impulse(name) != 0.0f; }

bool camera_mouse_looks(const core_camera_u& camera)
{
    constexpr int32_t mouse_control = 1;
    return !(camera.control_mode == mouse_control && !camera_impulse_held("mc_cam_rot"));
}

bool camera_joystick_axis(const core_camera_u& camera, int32_t axis, float& value)
{
    // Seven axes are used; the eighth (and -1) stand for none.
    constexpr int32_t axes_in_use = 7;
    if (!camera.joystick_device || axis < 0 || axis >= axes_in_use)
        return false;
    value = std::clamp(camera.joystick_device->axes[axis], -1.0f, 1.0f);
    return true;
}

float wrap_turn(float angle)
{
    // The inner fmod keeps the sign, so -1 plus a turn gives about 5.28; the outer one brings a
    // sum past a turn, such as 7.28, back to 1.
    const float wrapped = std::fmod(std::fmod(angle, camera_two_pi) + camera_two_pi, camera_two_pi);
    return wrapped >= camera_two_pi ? 0.0f : wrapped;
}

float wrap_half_turn(float angle)
{
    float wrapped = wrap_turn(angle);
    if (wrapped >= camera_pi)
        wrapped -= camera_two_pi;
    return wrapped;
}

}  // namespace zarel
