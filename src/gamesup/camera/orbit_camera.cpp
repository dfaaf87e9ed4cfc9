/*
 * Plays a camera animation's key frames and turns an aim point, angles and a distance into a
 * camera placement. set_animation checks the animation and rewinds the clock; from then on each
 * update lets play advance the frame and overwrite aim_point, view_angles and distance, and then
 * builds the position from those same fields. Without an animation the fields stay as they were
 * last set, and the camera holds that orbit.
 */
#include "gamesup/camera/orbit_camera.h"

#include <cmath>

#include "zlcore/math/quat.h"

namespace zarel {

namespace {

constexpr uint32_t max_steps_per_update = 10000;

}  // namespace

ZL_UNIT_ATTRIBUTES(orbit_camera_u, "orbit_camera",
    ZL_ATTR(name),
    ZL_ATTR_NAMED(horizontal_fov, "horizontal_camera_fov"),
    ZL_ATTR_NAMED(vertical_fov, "vertical_camera_fov"),
    ZL_ATTR(roll))

void orbit_camera_u::destroy_attributes()
{
    animation.reset();
    destroy_unit_table(&descriptor, this);
    core_camera_u::destroy_attributes();
}

unit_base_t* orbit_camera_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool orbit_camera_u::set_animation(camera_animation_info_u* played)
{
    if (!played || played->frame_count == 0 || !(played->frame_duration > 0.0f) ||
        played->positions.count() < played->frame_count || played->aims.count() < played->frame_count)
        return false;
    animation.assign(played);
    frame = 0;
    frame_time = 0.0f;
    loop = true;
    started = false;
    aim_point = played->aims[0];
    const vec3_t angles = direction_to_euler_radians(played->aims[0] - played->positions[0]);
    view_angles.x = angles.x;
    view_angles.y = angles.y;
    return true;
}

void orbit_camera_u::play(camera_animation_info_u& played, float dt)
{
    // set_animation refuses an animation of no frames, so this subtraction does not wrap below
    // zero.
    const uint32_t last = played.frame_count - 1;
    if (!started) {
        reset_events(played);
        fire_events(played, frame);
        started = true;
    }
    frame_time += dt;
    uint32_t steps = 0;
    // Whole frames are taken off and the rest is kept for blending: at a duration of 0.5, a time
    // of 1.2 makes two steps and leaves 0.2, so t below is 0.4.
    while (frame_time >= played.frame_duration) {
        frame_time -= played.frame_duration;
        ++frame;
        // A loop restarts on reaching the last key, which therefore only ends the last segment:
        // four frames blend 0 to 1, 1 to 2 and 2 to 3, then start again at 0.
        if (frame >= last) {
            if (loop) {
                frame = 0;
                reset_events(played);
            } else {
                frame = last;
            }
        }
        fire_events(played, frame);
        // A frame duration tiny beside the time would step (or, below the
        // float's resolution, spin) without end: the frames beyond the
        // limit are skipped.
        if (++steps == max_steps_per_update) {
            frame_time = std::fmod(frame_time, played.frame_duration);
            break;
        }
    }
    vec3_t position;
    if (frame < last) {
        const float t = frame_time / played.frame_duration;
        aim_point = vec3_t::lerp(played.aims[frame], played.aims[frame + 1], t);
        position = vec3_t::lerp(played.positions[frame], played.positions[frame + 1], t);
    } else {
        aim_point = played.aims[frame];
        position = played.positions[frame];
    }
    const vec3_t look = aim_point - position;
    const vec3_t angles = direction_to_euler_radians(look);
    view_angles = {angles.x, angles.y, -roll};
    distance = vec3_length(look);
}

void orbit_camera_u::update(float dt)
{
    if (camera_animation_info_u* played = animation.get())
        play(*played, dt);
    clear_position();
    move_by(origin + aim_point);
    orientation = quat_from_euler_radians(view_angles);
    // The view runs along local -z, so stepping along the turned +z puts the camera behind the aim
    // point by the distance.
    move_by(quat_rotate_vector(orientation, {0.0f, 0.0f, distance}));
    view_offset = position_offset;
    post_update(dt);
}

}  // namespace zarel
