/*
 * Keeps a camera behind the vehicle that swings after its heading instead of being locked to it.
 * place adds the player's azimuth to the followed heading, derives a distance from that angle, the
 * speed and an attached trailer, and sets the position before it settles the final pitch.
 * follow_angles, azimuth and speed_factor carry over from frame to frame, and distance_factor
 * comes from the base class's line-of-sight check.
 */
#include "gamesup/camera/vehicle_behind_camera.h"

#include <algorithm>
#include <cmath>

#include "gamesup/camera/camera_input.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_behind_rotation_camera_u, "vehicle_behind_rotation_camera",
    ZL_ATTR(laziness_speed),
    ZL_ATTR(rear_z_dist),
    ZL_ATTR(rear_trailer_z_dist),
    ZL_ATTR(front_z_dist),
    ZL_ATTR(side_dist),
    ZL_ATTR(behind_rel_speed),
    ZL_ATTR(minimum_behind_dist),
    ZL_ATTR(behind_dist_coef),
    ZL_ATTR(pitch_rot),
    ZL_ATTR(y_uplift))

float flat_heading(const quat_t& orientation)
{
    vec3_t forward = quat_rotate_vector(orientation, {0.0f, 0.0f, -1.0f});
    forward.y = 0.0f;
    // A vehicle pointing straight up or down leaves no flat direction, and its heading then counts
    // as 0.
    if (!vec3_t::normalize(forward))
        return 0.0f;
    return direction_to_euler_radians(forward).x;
}

void vehicle_behind_rotation_camera_u::reset()
{
    // At dt 0 the follow in place turns nothing, so the heading has to be set outright before the
    // update.
    if (const vehicle_shared_u* target = vehicle.get())
        follow_angles = {wrap_turn(flat_heading(target->get_placement().orientation)), 0.0f, 0.0f};
    azimuth = 0.0f;
    update(0.0f);
}

bool vehicle_behind_rotation_camera_u::is_usable() const
{
    const vehicle_shared_u* target = vehicle.get();
    return !target || !target->is_in_tunnel();
}

void vehicle_behind_rotation_camera_u::place(float dt)
{
    const vehicle_shared_u* target = vehicle.get();
    if (!target)
        return;
    const placement_t placement = target->get_placement();

    // Lazy heading follow, faster the further behind it is.
    const float current = wrap_turn(follow_angles.x);
    // The difference is wrapped to take the shorter way round: from 350 to 10 degrees it is +20,
    // not -340.
    const float error = wrap_half_turn(wrap_turn(flat_heading(placement.orientation)) - current);
    if (std::fabs(error) > 0.01f)
        follow_angles.x =
            wrap_turn(current + error * std::max(1.0f, 0.05f * std::fabs(error)) * laziness_speed * dt);

    // The mouse's motion is a frame's, not a rate: the validation's second
    // placing of the frame (dt 0) must not turn by it again.
    if (dt > 0.0f && camera_mouse_looks(*this))
        azimuth += (camera_impulse("mleft") - camera_impulse("mright")) * mouse_sensitivity * camera_radians_per_degree;
    if (camera_impulse_held("lookleft"))
        azimuth += camera_look_rate * dt;
    if (camera_impulse_held("lookright"))
        azimuth -= camera_look_rate * dt;
    float axis = 0.0f;
    if (camera_joystick_axis(*this, look_leftright_axis, axis))
        azimuth -= axis * camera_look_rate * dt;
    azimuth = wrap_turn(azimuth);

    // The rear half is a quarter turn to either side of 0; azimuth has just been wrapped, so that
    // half lies at both ends of the range.
    const bool rear_view = azimuth < camera_pi * 0.5f || azimuth > camera_pi * 1.5f;
    const vehicle_shared_u* trailer = second_target.get();
    float base;
    if (rear_view && trailer && trailer->is_attached())
        base = (trailer->box_max.z - trailer->box_min.z) + rear_trailer_z_dist;
    else
        base = rear_view ? rear_z_dist : front_z_dist;
    const float c = std::cos(azimuth);
    // side_dist is the floor as the cosine shrinks towards the side: with a base of 8 and a
    // side_dist of 5 the result is 8 straight behind and 5 at 60 or 90 degrees.
    const float side = std::max(side_dist, std::fabs(c) * base);
    // Both formulas give 0.5 beside the truck, so the height does not jump where the view changes
    // between rear and front.
    const float uplift = rear_view ? (1.0f - std::fabs(c)) * 0.5f : std::fabs(c) + 0.5f;

    // The factor is full from a speed of about 11.1 upwards, and a negative speed counts as 0.
    const float wanted = std::clamp(target->speed * 3.6f / 40.0f, 0.0f, 1.0f);
    const float step = behind_rel_speed * dt;
    speed_factor += std::clamp(wanted - speed_factor, -step, step);
    // A distance_factor of 0 leaves exactly minimum_behind_dist.
    const float distance =
        minimum_behind_dist + behind_dist_coef * distance_factor * (3.0f * speed_factor + side - minimum_behind_dist);

    quat_t turned = quat_product(quat_from_euler_radians(follow_angles),
                                 quat_from_axis_angle({0.0f, 1.0f, 0.0f}, azimuth));
    orientation = quat_product(turned, quat_from_euler_degrees({0.0f, pitch_rot, 0.0f}));
    clear_position();
    move_by(placement.position);
    move_by(quat_rotate_vector(orientation, {0.0f, 2.5f, distance}));
    move_by({0.0f, -(y_uplift + uplift), 0.0f});
    add_shake();

    // Looking down more from behind than from the front.
    const float k = 0.5f * c + 0.5f;
    vec3_t angles = quat_to_euler_degrees(orientation);
    // Replaces only the pitch, after pitch_rot has served to place the camera: -30 degrees behind,
    // -20 beside and -10 in front.
    angles.y = -30.0f * k - 10.0f * (1.0f - k);
    orientation = quat_from_euler_degrees(angles);
}

}  // namespace zarel
