#include "gamesup/camera/vehicle_free_rotation_camera.h"

#include <algorithm>
#include <cmath>

#include "gamesup/camera/camera_input.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_free_rotation_camera_u, "vehicle_free_rotation_camera",
    ZL_ATTR(behind_rel_speed),
    ZL_ATTR(ellipse_a_padding),
    ZL_ATTR(ellipse_a_max),
    ZL_ATTR(ellipse_b_padding),
    ZL_ATTR(pitch),
    ZL_ATTR(y_uplift),
    ZL_ATTR(focus_offset),
    ZL_ATTR(start_azimuth),
    ZL_ATTR(high_speed_offset),
    ZL_ATTR(pitch_follow_speed),
    ZL_ATTR(azimuth_follow_speed))

namespace {

// Below this the road's slope is taken as followed.
constexpr float pitch_dead_zone = 0.1f;

// A box never measured (minimum above maximum) counts as no size.
vec3_t measured_size(const vehicle_shared_u& vehicle)
{
    const vec3_t size = vehicle.get_box_size();
    return {std::max(0.0f, size.x), std::max(0.0f, size.y), std::max(0.0f, size.z)};
}

vec3_t hook_point(const vehicle_shared_u& vehicle, const vec3_t& hook)
{
    const placement_t at = vehicle.get_placement();
    return at.position + quat_rotate_vector(at.orientation, hook);
}

}  // namespace

void vehicle_free_rotation_camera_u::attach(vehicle_shared_u* target, vehicle_shared_u* second)
{
    vehicle_camera_u::attach(target, second);
    vehicle_model_locator(vehicle.get(), "hook_t", truck_hook);
    vehicle_model_locator(second_target.get(), "hook", trailer_hook);
}

void vehicle_free_rotation_camera_u::reset()
{
    azimuth = wrap_turn(start_azimuth * camera_radians_per_degree);
    target_azimuth = azimuth;
    speed_factor = 0.0f;
    pitch_state = 0.0f;
    blend_timer = 0.0f;
    const vehicle_shared_u* trailer = second_target.get();
    coupled = trailer && trailer->is_attached();
    // The heading the first step turns from is that step's own reference:
    // a coupled trailer standing at an angle must not swing the camera.
    if (vehicle)
        last_heading = direction_to_euler_degrees(frame_of_vehicles().reference).x;
    update(0.0f);
}

void vehicle_free_rotation_camera_u::follow(float dt)
{
    if (!vehicle)
        return;
    if (!(blend_timer > 0.0f)) {
        turn_by_player(dt);
        follow_coupling();
    }
    const frame_t frame = frame_of_vehicles();

    // The orbit is held in the vehicle's frame: the vehicle's turn is taken
    // out, so the camera stays where it was and drifts after it below.
    const float heading = direction_to_euler_degrees(frame.reference).x;
    azimuth = wrap_turn(azimuth - (heading - last_heading) * camera_radians_per_degree);
    last_heading = heading;
    follow_azimuth(dt);

    const float wanted = std::clamp(vehicle->speed * 3.6f / 40.0f, 0.0f, 1.0f);
    const float step = behind_rel_speed * dt;
    speed_factor += std::clamp(wanted - speed_factor, -step, step);

    placement_t placed = placement_from_focus(frame, dt);
    if (blend_timer > 0.0f) {
        blend_timer = std::max(0.0f, blend_timer - dt);
        const float weight = blend_timer / blend_seconds;
        placed.position = vec3_t::lerp(placed.position, blend_start.position, weight);
        placed.orientation = quat_slerp(blend_start.orientation, placed.orientation, weight);
    }
    orientation = placed.orientation;
    place_at(placed.position);
    add_shake();
}

void vehicle_free_rotation_camera_u::turn_by_player(float dt)
{
    const float before = azimuth;
    // The mouse's motion is a frame's, not a rate: the line-of-sight
    // check's second placing of the frame (dt 0) must not turn by it again.
    if (dt > 0.0f && camera_mouse_looks(*this))
        azimuth += (camera_impulse("mleft") - camera_impulse("mright")) * mouse_sensitivity * camera_radians_per_degree;
    if (camera_impulse_held("lookleft"))
        azimuth += look_rate * dt;
    if (camera_impulse_held("lookright"))
        azimuth -= look_rate * dt;
    float axis = 0.0f;
    if (camera_joystick_axis(*this, look_leftright_axis, axis))
        azimuth -= dt * axis * look_rate;
    // Where the player leaves the camera is where it drifts back to.
    if (azimuth != before)
        target_azimuth = azimuth;
    azimuth = wrap_turn(azimuth);
    target_azimuth = wrap_turn(target_azimuth);
}

void vehicle_free_rotation_camera_u::follow_coupling()
{
    const vehicle_shared_u* trailer = second_target.get();
    const bool now = trailer && trailer->is_attached();
    if (now == coupled)
        return;
    if (!now && trailer &&
        !(vec3_length(hook_point(*vehicle.get(), truck_hook) - hook_point(*trailer, trailer_hook)) > uncouple_distance))
        return;
    coupled = now;
    blend_start = {world_position, orientation};
    blend_timer = blend_seconds;
}

vehicle_free_rotation_camera_u::frame_t vehicle_free_rotation_camera_u::frame_of_vehicles()
{
    const placement_t truck = vehicle->get_placement();
    const vec3_t truck_size = measured_size(*vehicle.get());
    frame_t frame;
    frame.roll = quat_to_euler_degrees(truck.orientation).z;
    frame.reference = quat_rotate_vector(truck.orientation, {0.0f, 0.0f, -1.0f});
    const vehicle_shared_u* trailer = second_target.get();
    if (coupled && trailer) {
        const placement_t towed = trailer->get_placement();
        const vec3_t towed_size = measured_size(*trailer);
        frame.focus = (truck.position + towed.position) * 0.5f;
        half_axis_long = (truck_size.z + towed_size.z) * 0.5f + ellipse_a_padding;
        half_axis_short = ellipse_b_padding + std::max(truck_size.x, towed_size.x) * 0.5f;
        // Truck and trailer at one point keep the truck's heading.
        vec3_t along = truck.position - towed.position;
        if (vec3_t::normalize(along))
            frame.reference = along;
    } else {
        frame.focus = truck.position;
        half_axis_long = truck_size.z * 0.5f + ellipse_a_padding;
        half_axis_short = truck_size.x * 0.5f + ellipse_b_padding;
    }
    half_axis_long = std::min(half_axis_long, ellipse_a_max);
    return frame;
}

void vehicle_free_rotation_camera_u::follow_azimuth(float dt)
{
    const float d = wrap_half_turn(target_azimuth - azimuth);
    const float size = std::fabs(d);
    // Faster the further it has to go: the speed raised to the distance in
    // quarter turns.
    const float step = dt * std::pow(azimuth_follow_speed, size / (camera_pi * 0.5f)) * azimuth_follow_speed *
                       camera_radians_per_degree;
    if (step > size)
        azimuth = target_azimuth;
    else
        azimuth = wrap_turn(azimuth + std::copysign(step, d));
}

placement_t vehicle_free_rotation_camera_u::placement_from_focus(const frame_t& frame, float dt)
{
    const vec3_t angles = direction_to_euler_degrees(frame.reference);
    float difference = angles.y - pitch_state;
    if (std::fabs(difference) < pitch_dead_zone)
        difference = 0.0f;
    const float size = std::fabs(difference);
    const float step = std::min(size, (2.0f - std::min(1.0f, size / 90.0f)) * pitch_follow_speed * dt);
    pitch_state += std::copysign(step, difference);

    const quat_t vehicle_frame = quat_from_euler_degrees({angles.x, pitch_state, frame.roll});
    const vec3_t centre = frame.focus + quat_rotate_vector(vehicle_frame, {0.0f, y_uplift, 0.0f});
    const quat_t tilted =
        quat_product(vehicle_frame, quat_from_axis_angle({1.0f, 0.0f, 0.0f}, pitch * camera_radians_per_degree));
    vec3_t eye = centre + quat_rotate_vector(tilted, {std::sin(azimuth) * half_axis_short, 0.0f,
                                                      std::cos(azimuth) * half_axis_long});
    eye = eye + quat_rotate_vector(vehicle_frame, {0.0f, 0.0f, speed_factor * high_speed_offset * zoom});

    const vec3_t look = centre + frame.reference * focus_offset - eye;
    placement_t placed;
    placed.position = eye;
    // An ellipse of no size looks along the vehicle.
    placed.orientation = vec3_length(look) > 1e-5f ? quat_from_direction(look) : vehicle_frame;
    return placed;
}

}  // namespace zarel
