#include "game/management/showroom_camera.h"

#include <cmath>

namespace zarel {

ZL_UNIT_ATTRIBUTES(showroom_camera_u, "showroom_camera")

void showroom_camera_u::move(const placement_t& from, const placement_t& to, float seconds)
{
    start_position = from.position;
    start_rotation = from.orientation;
    target_position = to.position;
    target_rotation = to.orientation;
    duration = seconds;
    elapsed = 0.0f;
    moving = true;
}

void showroom_camera_u::update(float dt)
{
    vec3_t position = target_position;
    quat_t rotation = target_rotation;
    if (moving) {
        if (std::isfinite(dt) && dt > 0.0f)
            elapsed += dt;
        // A move of no time (or of a bad one) arrives at once: the fraction
        // of it would divide by zero.
        float t = duration > 0.0f && std::isfinite(duration) ? elapsed / duration : 1.0f;
        if (!(t < 1.0f)) {
            moving = false;
            elapsed = 0.0f;
            t = 1.0f;
        }
        const float s = ease(t);
        position = start_position * (1.0f - s) + target_position * s;
        // The slerp runs from its second rotation at 0 to its first at 1,
        // along the shorter arc, and blends straight where they nearly agree.
        rotation = quat_slerp(target_rotation, start_rotation, s);
    }
    clear_position();
    move_by(position);
    view_offset = position_offset;
    orientation = rotation;
    core_camera_u::update(dt);
}

}  // namespace zarel
