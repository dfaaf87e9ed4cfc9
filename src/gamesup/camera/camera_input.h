// What the cameras read of the player's input: impulse values, the mouse
// look gate, a joystick look axis, and angles kept within one turn.
#pragma once

#include <cstdint>

#include "gamesup/camera/core_camera.h"

namespace zarel {

// Radians per second of the look keys and the joystick's look axes.
constexpr float camera_look_rate = 2.0943952f;
constexpr float camera_radians_per_degree = 0.017453293f;
constexpr float camera_degrees_per_radian = 57.29578f;
constexpr float camera_two_pi = 6.2831855f;
constexpr float camera_pi = 3.1415927f;

float camera_impulse(const char* name);
bool camera_impulse_held(const char* name);
// The mouse turns the view unless the player steers with the mouse and is
// not holding the camera button.
bool camera_mouse_looks(const core_camera_u& camera);
// The axis clamped to -1..1; false without a device or with no such axis.
bool camera_joystick_axis(const core_camera_u& camera, int32_t axis, float& value);
// Into [0, 2 pi).
float wrap_turn(float angle);
// Into [-pi, pi).
float wrap_half_turn(float angle);

}  // namespace zarel
