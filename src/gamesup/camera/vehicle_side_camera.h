// The side camera (mode 9): beside the truck at its "sidecam_near" locator,
// or, with a trailer coupled, beside the trailer looking ahead of the truck;
// it changes sides with the look keys and every 20 seconds, and blends over
// a second when the trailer is coupled or left.
#pragma once

#include "gamesup/camera/vehicle_camera.h"

namespace zarel {

class vehicle_side_camera_u : public vehicle_camera_u {
    ZL_UNIT_CLASS(vehicle_side_camera_u, vehicle_camera_u)

    // Also reads the locators of the truck's and the trailer's models; a
    // missing one leaves its value.
    void attach(vehicle_shared_u* target, vehicle_shared_u* second) override;
    void reset() override;
    void place(float dt) override;

    float focus_distance = 0.0f;
    float min_distance_detached = 0.0f;

    vec3_t near_position{0.0f, 0.0f, 0.0f};
    vec3_t far_offset{0.0f, 0.0f, 0.0f};
    vec3_t hook_position{0.0f, 0.0f, 0.0f};
    bool trailer_mode = false;
    float blend = 0.0f;
    placement_t blend_start;
    // True: the side of the positive x offsets.
    bool side = true;
    float side_timer = 0.0f;

private:
    bool trailer_coupled() const;
    void start_blend();
};

}  // namespace zarel
