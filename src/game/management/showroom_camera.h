// A camera that glides from a start placement to a target placement: eased
// in and out (s = 3t^2 - 2t^3) along a straight line, turning along the
// shorter arc. Once there (or before any move) it stays at the target.
#pragma once

#include "gamesup/camera/core_camera.h"
#include "zlcore/math/quat.h"

namespace zarel {

class showroom_camera_u : public core_camera_u {
    ZL_UNIT_CLASS(showroom_camera_u, core_camera_u)

    // The eased fraction of the way at the fraction t of the time.
    static float ease(float t) { return t * t * (3.0f - 2.0f * t); }

    // Sets the start, the target and the duration and starts moving.
    void move(const placement_t& from, const placement_t& to, float seconds);
    void update(float dt) override;

    vec3_t start_position{0.0f, 0.0f, 0.0f};
    quat_t start_rotation;
    vec3_t target_position{0.0f, 0.0f, 0.0f};
    quat_t target_rotation;
    float elapsed = 0.0f;
    float duration = 0.0f;
    bool moving = false;
    float glide_factor = 5.0f;
};

}  // namespace zarel
