// The driver's-eye camera in the cab (camera mode 2): the look keys, free
// look with the mouse or joystick within limits that keep the view's edge
// inside the cab's window, azimuth ranges that move the head and change the
// limits as the driver turns, and the head tracker. The actor lets the
// player turn the mirrors only while this camera, or one derived from it,
// is the current one.
#pragma once

#include "gamesup/camera/vehicle_camera.h"

namespace zarel {

class input_device_t;

// A span of azimuths (degrees) over which the head moves and the limits
// change from their start to their end values.
class camera_azimuth_range_u : public unit_t {
    ZL_UNIT_CLASS(camera_azimuth_range_u, unit_t)

    // A range written end first is turned round, every pair with it.
    bool on_loaded() override;
    void put_in_order();

    float start_azimuth = 0.0f;
    float end_azimuth = 0.0f;
    bool outside = false;
    float start_up_limit = 0.0f;
    float end_up_limit = 0.0f;
    float start_down_limit = 0.0f;
    float end_down_limit = 0.0f;
    float start_up_down_default = 0.0f;
    float end_up_down_default = 0.0f;
    float start_left_right_default = 0.0f;
    float end_left_right_default = 0.0f;
    vec3_t start_head_offset_offset{0.0f, 0.0f, 0.0f};
    vec3_t end_head_offset_offset{0.0f, 0.0f, 0.0f};
};

class vehicle_interior_camera_u : public vehicle_camera_u {
    ZL_UNIT_CLASS(vehicle_interior_camera_u, vehicle_camera_u)

    void reset() override;
    void place(float dt) override;

    // The limits and head position of the range holding the azimuth
    // (radians), or the camera's own without one.
    void apply_range(float azimuth);

    vec3_t head_offset{0.0f, 0.0f, 0.0f};
    bool outside = false;
    owner_array_t<camera_azimuth_range_u> azimuth_overrides;
    float mouse_left_limit = 0.0f;
    float mouse_right_limit = 0.0f;
    float mouse_left_right_default = 0.0f;
    float mouse_up_limit = 0.0f;
    float mouse_down_limit = 0.0f;
    float mouse_up_down_default = 0.0f;
    bool left_hand_drive = false;

    vec3_t applied_angles{0.0f, 0.0f, 0.0f};
    vec3_t tracking_offset{0.0f, 0.0f, 0.0f};
    bool current_outside = false;
    vec3_t current_head_position{0.0f, 0.0f, 0.0f};
    float current_up_limit = 0.0f;
    float current_down_limit = 0.0f;
    float current_up_down_default = 0.0f;
    float current_left_right_default = 0.0f;
    // Radians: azimuth, elevation, roll.
    vec3_t free_look{0.0f, 0.0f, 0.0f};
    vec3_t keyboard_look{0.0f, 0.0f, 0.0f};
    // Where the head tracker is read; the game's current input device when
    // null.
    input_device_t* tracker_device = nullptr;

private:
    void clamp_free_look();
};

}  // namespace zarel
