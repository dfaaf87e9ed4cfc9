/*
 * Places the driver's eye in the cab and turns the view by look keys, mouse, joystick or head
 * tracker. Two looks are kept: keyboard_look springs back to a default, free_look stays where it
 * is put, and the keyboard's wins while it is away from that default. The azimuth of the one in
 * charge selects a camera_azimuth_range_u, whose blended values become the current limits,
 * defaults and head position. These current values last into the next frame, where place reads
 * them before choosing a range again, so reset has to fill them first.
 */
#include "gamesup/camera/vehicle_interior_camera.h"

#include <algorithm>
#include <utility>

#include "gamesup/camera/camera_input.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "input/input_device.h"
#include "input/input_manager.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(camera_azimuth_range_u, "camera_azimuth_range",
    ZL_ATTR(start_azimuth),
    ZL_ATTR(end_azimuth),
    ZL_ATTR(outside),
    ZL_ATTR(start_up_limit),
    ZL_ATTR(end_up_limit),
    ZL_ATTR(start_down_limit),
    ZL_ATTR(end_down_limit),
    ZL_ATTR(start_up_down_default),
    ZL_ATTR(end_up_down_default),
    ZL_ATTR(start_left_right_default),
    ZL_ATTR(end_left_right_default),
    ZL_ATTR(start_head_offset_offset),
    ZL_ATTR(end_head_offset_offset))

ZL_UNIT_ATTRIBUTES(vehicle_interior_camera_u, "vehicle_interior_camera",
    ZL_ATTR(head_offset),
    ZL_ATTR(outside),
    ZL_ATTR(azimuth_overrides),
    ZL_ATTR(mouse_left_limit),
    ZL_ATTR(mouse_right_limit),
    ZL_ATTR(mouse_left_right_default),
    ZL_ATTR(mouse_up_limit),
    ZL_ATTR(mouse_down_limit),
    ZL_ATTR(mouse_up_down_default),
    ZL_ATTR(left_hand_drive))

namespace {

constexpr float d = camera_radians_per_degree;

// A clamp that tolerates crossed bounds (a view wider than the limits):
// the upper bound wins, as a plain min of max would.
float clamp_between(float value, float low, float high) { return std::min(std::max(value, low), high); }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

bool camera_azimuth_range_u::on_loaded()
{
    put_in_order();
    return unit_t::on_loaded();
}

// Swaps every pair together so that each value stays with its azimuth: 40 to 10 with up limits 5
// and 20 becomes 10 to 40 with 20 and 5. Left reversed, a range would never match in apply_range.
void camera_azimuth_range_u::put_in_order()
{
    if (!(end_azimuth < start_azimuth))
        return;
    std::swap(start_azimuth, end_azimuth);
    std::swap(start_up_limit, end_up_limit);
    std::swap(start_down_limit, end_down_limit);
    std::swap(start_up_down_default, end_up_down_default);
    std::swap(start_left_right_default, end_left_right_default);
    std::swap(start_head_offset_offset, end_head_offset_offset);
}

void vehicle_interior_camera_u::apply_range(float azimuth)
{
    const float degrees = azimuth * camera_degrees_per_radian;
    const camera_azimuth_range_u* range = nullptr;
    for (uint32_t i = 0; i < azimuth_overrides.count() && !range; ++i) {
        const camera_azimuth_range_u* candidate = azimuth_overrides.at(i);
        // The start belongs to the range and the end does not, so 0 to 30 and 30 to 60 do not
        // compete for 30. Where ranges overlap, the first in the list wins.
        if (candidate && candidate->start_azimuth <= degrees && degrees < candidate->end_azimuth)
            range = candidate;
    }
    if (range) {
        const float span = range->end_azimuth - range->start_azimuth;
        // Position within the range: 45 in a range from 30 to 60 gives 0.5. A range of almost no
        // width takes its start values instead of dividing by nearly zero.
        const float t = span < 0.01f ? 0.0f : std::clamp((degrees - range->start_azimuth) / span, 0.0f, 1.0f);
        current_outside = range->outside;
        // The range's head offset is added to the camera's own, while its limits and defaults
        // replace the camera's.
        current_head_position =
            head_offset + vec3_t::lerp(range->start_head_offset_offset, range->end_head_offset_offset, t);
        current_up_limit = lerp(range->start_up_limit, range->end_up_limit, t);
        current_down_limit = lerp(range->start_down_limit, range->end_down_limit, t);
        current_up_down_default = lerp(range->start_up_down_default, range->end_up_down_default, t);
        current_left_right_default = lerp(range->start_left_right_default, range->end_left_right_default, t);
    } else {
        current_outside = outside;
        current_head_position = head_offset;
        current_up_limit = mouse_up_limit;
        current_down_limit = mouse_down_limit;
        current_up_down_default = mouse_up_down_default;
        current_left_right_default = mouse_left_right_default;
    }
    const float half_h = horizontal_fov * 0.5f;
    const float half_v = vertical_fov * 0.5f;
    // The defaults get the same bounds as the free look, so a look resting at its default is not
    // moved by clamp_free_look.
    current_left_right_default =
        clamp_between(current_left_right_default, mouse_right_limit + half_h, mouse_left_limit - half_h);
    current_up_down_default =
        clamp_between(current_up_down_default, current_down_limit + half_v, current_up_limit - half_v);
}

void vehicle_interior_camera_u::clamp_free_look()
{
    const float half_h = horizontal_fov * 0.5f;
    const float half_v = vertical_fov * 0.5f;
    // The limits apply to the edges of the picture, not its centre, hence the half field of view:
    // with a field of 60 and limits of 120 and -90, the centre stays between 90 and -60.
    free_look.x = clamp_between(free_look.x, (mouse_right_limit + half_h) * d, (mouse_left_limit - half_h) * d);
    free_look.y = clamp_between(free_look.y, (current_down_limit + half_v) * d, (current_up_limit - half_v) * d);
}

void vehicle_interior_camera_u::reset()
{
    view_angles = {0.0f, 0.0f, 0.0f};
    // Must come before update, because place uses the current default and vertical limits before
    // it applies a range itself.
    apply_range(mouse_left_right_default * d);
    free_look = {mouse_left_right_default * d, mouse_up_down_default * d, 0.0f};
    keyboard_look = free_look;
    update(0.0f);
}

void vehicle_interior_camera_u::place(float dt)
{
    const vehicle_shared_u* target = vehicle.get();
    if (!target)
        return;
    const float half_h = horizontal_fov * 0.5f;

    // 1. The look keys turn to the limits and, let go, back to the default.
    const bool left = camera_impulse_held("lookleft");
    const bool right = camera_impulse_held("lookright");
    // This is the default of the range applied last; step 3 may change it later in the frame.
    const float rest = current_left_right_default * d;
    // Both keys held together match no branch, and the look stays where it is.
    if (left && !right) {
        keyboard_look.x = std::min(keyboard_look.x + camera_look_rate * dt, (mouse_left_limit - half_h) * d);
    } else if (right && !left) {
        keyboard_look.x = std::max(keyboard_look.x - camera_look_rate * dt, (mouse_right_limit + half_h) * d);
    } else if (!left && !right) {
        const float step = camera_look_rate * dt;
        // The step is capped by the remaining difference, so the return does not swing past the
        // default.
        keyboard_look.x += std::clamp(rest - keyboard_look.x, -step, step);
    }

    // 2. Free look.
    float axis = 0.0f;
    if (camera_joystick_axis(*this, look_updown_axis, axis))
        free_look.y -= axis * camera_look_rate * dt;
    if (camera_joystick_axis(*this, look_leftright_axis, axis))
        free_look.x -= axis * camera_look_rate * dt;
    // As for the chase camera: the mouse's motion counts once a frame.
    if (dt > 0.0f && camera_mouse_looks(*this)) {
        free_look.x += (camera_impulse("mleft") - camera_impulse("mright")) * mouse_sensitivity * d;
        free_look.y += (camera_impulse("mlookup") - camera_impulse("mlookdown")) * mouse_sensitivity * d;
    }
    // Brings the azimuth within its limits before it selects a range. The vertical limits are
    // still the previous range's, which is why step 4 clamps again.
    clamp_free_look();
    tracking_offset = {0.0f, 0.0f, 0.0f};

    // 3. The range of the azimuth looked at.
    const bool keyboard_active = keyboard_look.x != current_left_right_default * d;
    apply_range(keyboard_active ? keyboard_look.x : free_look.x);
    if (keyboard_active) {
        // Parks the free look at the new range's default, so the view continues from there once
        // the keys give it back.
        free_look.x = current_left_right_default * d;
        free_look.y = current_up_down_default * d;
    } else {
        // Moves along with the default of the new range; otherwise a changed default would look
        // like a key turn in the next frame and take the view from the free look.
        keyboard_look.x = current_left_right_default * d;
    }

    // 4. The new range's vertical limits.
    clamp_free_look();

    // 5. The head tracker: half turns and metres.
    input_device_t* device = tracker_device ? tracker_device : input_current_device();
    if (device && device->head_tracker_present() && device->head_tracker_live()) {
        // The tracker's angles are absolute and replace what mouse and joystick added: an axis of
        // 0.25 gives 45 degrees before clamping. While the keyboard look is active, step 7 drops
        // these angles, but tracking_offset still moves the eye.
        free_look.x = device->head_tracker_axis(0) * 180.0f * d;
        free_look.y = device->head_tracker_axis(1) * -180.0f * d;
        clamp_free_look();
        tracking_offset = {std::clamp(device->head_tracker_axis(3), -0.1f, 0.1f),
                           std::clamp(device->head_tracker_axis(4), -0.05f, 0.05f),
                           std::clamp(device->head_tracker_axis(5), -0.2f, 0.05f)};
    }

    // 6. The eye in the cab.
    const placement_t cabin = target->get_cabin_placement();
    place_at(cabin.position);
    // The offsets are given in the cab's frame and turned with it, so the eye keeps its place in a
    // tilted cab.
    move_by(quat_rotate_vector(cabin.orientation, target->get_interior_offset() + current_head_position));
    move_by(quat_rotate_vector(cabin.orientation, tracking_offset + shake_offset));

    // 7. The view.
    if (keyboard_active) {
        applied_angles = keyboard_look;
        // Set again because the tracker may have written free_look since step 3.
        free_look = {current_left_right_default * d, current_up_down_default * d, 0.0f};
    } else {
        applied_angles = free_look;
    }
    // The cabin's orientation comes first in the product, which makes the look angles relative to
    // the cab.
    orientation = quat_product(cabin.orientation, quat_from_euler_radians(applied_angles));
}

}  // namespace zarel
