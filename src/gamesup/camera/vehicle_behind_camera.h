// The chase camera (mode 1): it follows the truck's heading lazily, can be
// turned around the truck with the mouse, the look keys and the joystick,
// and draws back with speed and, in the rear view, with the trailer.
#pragma once

#include "gamesup/camera/vehicle_camera.h"

namespace zarel {

class vehicle_behind_rotation_camera_u : public vehicle_camera_u {
    ZL_UNIT_CLASS(vehicle_behind_rotation_camera_u, vehicle_camera_u)

    void reset() override;
    // Not in tunnels, where the camera would stand in the rock.
    bool is_usable() const override;
    void place(float dt) override;

    float laziness_speed = 0.0f;
    float rear_z_dist = 0.0f;
    float rear_trailer_z_dist = 0.0f;
    float front_z_dist = 0.0f;
    float side_dist = 0.0f;
    float behind_rel_speed = 0.0f;
    float minimum_behind_dist = 0.0f;
    float behind_dist_coef = 0.0f;
    float pitch_rot = 0.0f;
    float y_uplift = 0.0f;

    // Radians; 0 behind the truck.
    float azimuth = 0.0f;
    vec3_t follow_angles{0.0f, 0.0f, 0.0f};
    float speed_factor = 0.0f;
};

// The heading (radians) of the placement's forward direction laid flat.
float flat_heading(const quat_t& orientation);

}  // namespace zarel
