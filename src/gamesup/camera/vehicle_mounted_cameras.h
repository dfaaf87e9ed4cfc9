// Cameras fixed to the truck: on its bumper, behind the cab (its pitch
// smoothed) and high above it looking down.
#pragma once

#include "gamesup/camera/vehicle_camera.h"

namespace zarel {

class vehicle_bumper_camera_u : public vehicle_camera_u {
    ZL_UNIT_CLASS(vehicle_bumper_camera_u, vehicle_camera_u)

    void reset() override { update(0.0f); }
    void place(float dt) override;

    // In the truck's own axes.
    vec3_t camera_offset{0.0f, 0.0f, 0.0f};
};

class vehicle_cabin_camera_u : public vehicle_camera_u {
    ZL_UNIT_CLASS(vehicle_cabin_camera_u, vehicle_camera_u)

    // Takes the truck definition's cabin camera offset.
    void attach(vehicle_shared_u* target, vehicle_shared_u* second) override;
    void reset() override;
    void place(float dt) override;

    vec3_t cabin_offset{0.0f, 0.0f, 0.0f};
    // Degrees.
    float smoothed_pitch = 0.0f;
};

// Not usable in tunnels nor on items that hide the sky.
class vehicle_top_camera_u : public vehicle_camera_u {
    ZL_UNIT_CLASS(vehicle_top_camera_u, vehicle_camera_u)

    void reset() override;
    bool is_usable() const override;
    void place(float dt) override;

    float minimum_height = 0.0f;
    float maximum_height = 0.0f;
    float speed = 0.0f;
    float x_offset = 0.0f;
    // -1 to 1: shifted ahead when reversing, back when driving forward.
    float shift = 0.0f;
};

// Top and road-side cameras are refused in tunnels and on items of kind 18.
bool sky_camera_usable(const vehicle_shared_u* target);

}  // namespace zarel
