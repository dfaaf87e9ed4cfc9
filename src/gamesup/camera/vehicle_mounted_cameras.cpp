/*
 * Works out the view from the truck's placement each time place runs. The bumper view is rigid,
 * the cabin view takes heading and roll at once but eases its pitch, and the top view hangs above
 * the truck and slides along its heading according to the gear. The eased pitch and the slide
 * carry over between calls, so reset seeds them before updating with a zero step.
 */
#include "gamesup/camera/vehicle_mounted_cameras.h"

#include <algorithm>

#include "gamesup/camera/camera_input.h"
#include "gamesup/camera/vehicle_behind_camera.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_bumper_camera_u, "vehicle_bumper_camera", ZL_ATTR(camera_offset))

ZL_UNIT_ATTRIBUTES(vehicle_cabin_camera_u, "vehicle_cabin_camera")

ZL_UNIT_ATTRIBUTES(vehicle_top_camera_u, "vehicle_top_camera",
    ZL_ATTR(minimum_height),
    ZL_ATTR(maximum_height),
    ZL_ATTR(speed),
    ZL_ATTR(x_offset))

bool sky_camera_usable(const vehicle_shared_u* target)
{
    return !target || (!target->is_in_tunnel() && !target->is_on_item_18());
}

void vehicle_bumper_camera_u::place(float)
{
    const vehicle_shared_u* target = vehicle.get();
    if (!target)
        return;
    const placement_t placement = target->get_placement();
    orientation = placement.orientation;
    place_at(placement.position);
    move_by(quat_rotate_vector(placement.orientation, camera_offset));
    add_shake();
}

void vehicle_cabin_camera_u::attach(vehicle_shared_u* target, vehicle_shared_u* second)
{
    // The base class must go first, as the vehicle is read straight after; without one the old
    // offset stays.
    vehicle_camera_u::attach(target, second);
    if (const vehicle_shared_u* attached = vehicle.get())
        cabin_offset = attached->get_cabin_camera_offset();
}

void vehicle_cabin_camera_u::reset()
{
    // Starting from the truck's present pitch keeps the view from swinging over from an old one.
    if (const vehicle_shared_u* target = vehicle.get())
        smoothed_pitch = quat_to_euler_degrees(target->get_placement().orientation).y;
    update(0.0f);
}

void vehicle_cabin_camera_u::place(float dt)
{
    const vehicle_shared_u* target = vehicle.get();
    if (!target)
        return;
    const placement_t placement = target->get_placement();
    place_at(placement.position);
    move_by(quat_rotate_vector(placement.orientation, cabin_offset));
    add_shake();
    vec3_t angles = quat_to_euler_degrees(placement.orientation);
    // Closes 0.8 of the gap per second: with a step of 0.05 s, a pitch of 0 heading for 10 degrees
    // moves to 0.4.
    smoothed_pitch += (angles.y - smoothed_pitch) * 0.8f * dt;
    angles.y = smoothed_pitch;
    orientation = quat_from_euler_degrees(angles);
}

void vehicle_top_camera_u::reset()
{
    shift = 0.0f;
    update(0.0f);
}

bool vehicle_top_camera_u::is_usable() const { return sky_camera_usable(vehicle.get()); }

void vehicle_top_camera_u::place(float dt)
{
    const vehicle_shared_u* target = vehicle.get();
    if (!target)
        return;
    const placement_t placement = target->get_placement();
    // Neutral, gear 0, matches neither branch and holds the shift where it is.
    const int32_t gear = target->get_gear();
    if (gear < 0)
        shift += speed * dt;
    else if (gear >= 1)
        shift -= speed * dt;
    shift = std::clamp(shift, -1.0f, 1.0f);
    // Only the heading is used, so a truck pitching or rolling on a slope does not tip the view.
    const quat_t heading = quat_from_euler_radians({flat_heading(placement.orientation), 0.0f, 0.0f});
    place_at(placement.position);
    move_by({0.0f, minimum_height + (maximum_height - minimum_height) * distance_factor, 0.0f});
    move_by(quat_rotate_vector(heading, {0.0f, 0.0f, shift * x_offset}));
    // A quarter turn about the negative x axis brings the forward axis, -z, down to -y.
    orientation = quat_product(heading, quat_from_axis_angle({-1.0f, 0.0f, 0.0f}, camera_pi * 0.5f));
    add_shake();
}

}  // namespace zarel
