/*
 * Keeps the view beside the truck or beside its trailer and chooses between the two on each call
 * of place. Attaching reads the camera points from the models; place then settles the side, the
 * mode and the wanted pose, in that order, since each depends on the one before. A change of mode
 * stores the pose last shown and starts a blend that counts down over one second. The orientation
 * left by the previous call is also the state from which pitch and roll are smoothed.
 */
#include "gamesup/camera/vehicle_side_camera.h"

#include <algorithm>

#include "gamesup/camera/camera_input.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_side_camera_u, "vehicle_side_camera",
    ZL_ATTR(focus_distance),
    ZL_ATTR(min_distance_detached))

namespace {

constexpr float side_flip_seconds = 20.0f;

vec3_t on_side(vec3_t v, bool side)
{
    if (!side)
        v.x = -v.x;
    return v;
}

}  // namespace

void vehicle_side_camera_u::attach(vehicle_shared_u* target, vehicle_shared_u* second)
{
    vehicle_camera_u::attach(target, second);
    vehicle_model_locator(vehicle.get(), "sidecam_near", near_position);
    // The far point is kept relative to the truck's own hook so that place can add it to the
    // trailer's hook: a point at z 9 with hook_t at z 2 gives 7, and a trailer hook at z -5 puts
    // the camera at z 2 on the trailer. The hook is taken off only a point just read, so attaching
    // again never takes it off twice.
    if (vehicle_model_locator(vehicle.get(), "sidecam_far", far_offset)) {
        vec3_t hook;
        if (vehicle_model_locator(vehicle.get(), "hook_t", hook))
            far_offset = far_offset - hook;
    }
    if (second_target)
        vehicle_model_locator(second_target.get(), "hook", hook_position);
}

bool vehicle_side_camera_u::trailer_coupled() const
{
    const vehicle_shared_u* trailer = second_target.get();
    return trailer && trailer->is_attached();
}

void vehicle_side_camera_u::start_blend()
{
    blend = 1.0f;
    blend_start.position = world_position;
    blend_start.orientation = orientation;
}

void vehicle_side_camera_u::reset()
{
    // Taking the mode directly means that a reset starts no blend. The side is turned over as
    // well, so successive resets alternate between the two sides.
    trailer_mode = trailer_coupled();
    blend = 0.0f;
    side_timer = 0.0f;
    side = !side;
    update(0.0f);
}

void vehicle_side_camera_u::place(float dt)
{
    const vehicle_shared_u* truck = vehicle.get();
    if (!truck)
        return;
    // Which key counts depends on the side now shown, so holding one key changes sides once and
    // not on every call.
    if ((side && camera_impulse_held("lookright")) || (!side && camera_impulse_held("lookleft"))) {
        side = !side;
        side_timer = 0.0f;
    }
    side_timer += dt;
    if (side_timer > side_flip_seconds) {
        side = !side;
        side_timer = 0.0f;
    }

    const placement_t truck_placement = truck->get_placement();
    const vehicle_shared_u* trailer = second_target.get();
    if (trailer_coupled() && !trailer_mode) {
        trailer_mode = true;
        start_blend();
    } else if (trailer_mode && !trailer_coupled()) {
        // A trailer left behind is shown until the truck has pulled away.
        const bool far_enough =
            !trailer ||
            vec3_length(trailer->get_placement().position - truck_placement.position) >= min_distance_detached;
        // A trailer that no longer exists ends the mode at once, whatever the distance.
        if (far_enough) {
            trailer_mode = false;
            start_blend();
        }
    }

    placement_t wanted;
    if (trailer_mode && trailer) {
        const placement_t trailer_placement = trailer->get_placement();
        const vec3_t focus = truck_placement.position +
                             quat_rotate_vector(truck_placement.orientation, {0.0f, 0.0f, -1.0f}) * focus_distance;
        wanted.position = trailer_placement.position +
                          quat_rotate_vector(trailer_placement.orientation, on_side(hook_position + far_offset, side));
        const vec3_t angles = direction_to_euler_degrees(focus - wanted.position);
        wanted.orientation = quat_from_euler_degrees({angles.x, angles.y, 0.0f});
    } else {
        const vec3_t truck_angles = quat_to_euler_degrees(truck_placement.orientation);
        // During a blend the previous orientation is a mixture of two poses, so the truck's own is
        // used instead of smoothing from it.
        if (blend > 0.0f) {
            wanted.orientation = truck_placement.orientation;
        } else {
            vec3_t angles = quat_to_euler_degrees(orientation);
            // Heading follows at once, while pitch and roll lag: a step of 0.02 s closes 10% of
            // the pitch gap and 20% of the roll gap.
            angles.x = truck_angles.x;
            angles.y += (truck_angles.y - angles.y) * 5.0f * dt;
            angles.z += (truck_angles.z - angles.z) * 10.0f * dt;
            wanted.orientation = quat_from_euler_degrees(angles);
        }
        // The offset is turned by the smoothed orientation, not the truck's, so the camera's
        // position lags along with its angles.
        wanted.position = truck_placement.position + quat_rotate_vector(wanted.orientation, on_side(near_position, side));
    }
    if (blend > 0.0f) {
        // Stopping at exactly zero ends the blend, as the tests above ask for a value greater than
        // zero.
        blend = std::max(0.0f, blend - dt);
        wanted.position = vec3_t::lerp(wanted.position, blend_start.position, blend);
        wanted.orientation = quat_slerp(blend_start.orientation, wanted.orientation, blend);
    }
    orientation = wanted.orientation;
    place_at(wanted.position);
    add_shake();
}

}  // namespace zarel
