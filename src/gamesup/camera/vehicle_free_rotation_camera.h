// The free-rotation camera: it orbits the truck (or the coupled truck and
// trailer) on an ellipse around it, turned by the mouse, the look keys and
// the joystick, drifting back towards where the player last left it,
// following the road's slope at a limited rate, pulling back with speed,
// and blending for 1.5 s whenever the trailer is coupled or comes off.
#pragma once

#include "gamesup/camera/vehicle_camera.h"

namespace zarel {

class vehicle_free_rotation_camera_u : public vehicle_camera_u {
    ZL_UNIT_CLASS(vehicle_free_rotation_camera_u, vehicle_camera_u)

    // The look keys turn slower here than on the other vehicle cameras: the
    // orbit is wide, and a full turn takes six seconds.
    static constexpr float look_rate = 1.0471976f;
    static constexpr float blend_seconds = 1.5f;
    // A trailer coming off is shown with the truck until it is this far
    // from the hook.
    static constexpr float uncouple_distance = 5.0f;

    // Also reads the truck's "hook_t" and the trailer's "hook" locators; a
    // missing one leaves its value.
    void attach(vehicle_shared_u* target, vehicle_shared_u* second) override;
    void reset() override;
    void place(float dt) override { follow(dt); }
    void follow(float dt);

    float behind_rel_speed = 1.0f;
    float ellipse_a_padding = 0.0f;
    float ellipse_a_max = 200.0f;
    float ellipse_b_padding = 0.0f;
    float pitch = 0.0f;
    float y_uplift = 0.0f;
    float focus_offset = 0.0f;
    float start_azimuth = 0.0f;
    float high_speed_offset = 0.0f;
    float pitch_follow_speed = 360.0f;
    float azimuth_follow_speed = 360.0f;

    bool coupled = false;
    float zoom = 1.0f;
    // Radians in [0, 2 pi); 0 behind the vehicle.
    float azimuth = 0.0f;
    float target_azimuth = 0.0f;
    // Model space of the truck and of the trailer.
    vec3_t truck_hook{0.0f, 0.0f, 0.0f};
    vec3_t trailer_hook{0.0f, 0.0f, 0.0f};
    float speed_factor = 0.0f;
    // Degrees.
    float pitch_state = 0.0f;
    float last_heading = 0.0f;
    placement_t blend_start;
    float blend_timer = 0.0f;
    // The ellipse of the last step, for the tests and the overlay.
    float half_axis_long = 0.0f;
    float half_axis_short = 0.0f;

private:
    struct frame_t {
        vec3_t focus;
        // Unit length; forward for the truck alone, trailer to truck when
        // coupled.
        vec3_t reference;
        float roll = 0.0f;
    };
    void turn_by_player(float dt);
    void follow_coupling();
    frame_t frame_of_vehicles();
    void follow_azimuth(float dt);
    placement_t placement_from_focus(const frame_t& frame, float dt);
};

}  // namespace zarel
