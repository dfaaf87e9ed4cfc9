/*
 * Keeps the state of a camera that does not depend on what it follows: position, projection, shake
 * and the view data handed to drawing. move_by and clear_position go through set_anchor, which
 * keeps world_position in step with the anchor. Two offsets share that anchor: position_offset is
 * the working position, while view_offset is what get_placement, fill_view and the visibility test
 * build on. The angles of view come from set_viewport and are read as they stand.
 */
#include "gamesup/camera/core_camera.h"

#include <cfloat>
#include <cmath>

#include "render/render_view.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_camera_u, "core_camera",
    ZL_ATTR(mouse_sensitivity),
    ZL_ATTR(camera_fov),
    ZL_ATTR(near_plane),
    ZL_ATTR(far_plane),
    ZL_ATTR(shake_anim_step),
    ZL_ATTR(shake_anim_scale_min),
    ZL_ATTR(shake_anim_scale_max),
    ZL_ATTR(shake_anim),
    ZL_ATTR(hand_shake_limit))

namespace {

constexpr float cells_per_metre = 256.0f;
constexpr float metres_per_cell = 1.0f / 256.0f;
constexpr float degrees_per_radian = 57.29578f;

}  // namespace

void core_camera_u::update_shake(float dt)
{
    shake_time += dt;
    const uint32_t keys = shake_anim.count();
    // Keys are the ends of the steps: five keys 0.1 s apart last 0.4 s. With one key or none the
    // duration is zero and the shake ends at once.
    const float duration = keys ? float(keys - 1) * shake_anim_step : 0.0f;
    if (shake_time >= duration) {
        shake_running = false;
        return;
    }
    const float position = shake_time / shake_anim_step;
    const uint32_t key = uint32_t(std::floor(position));
    // Rounding in the division can reach the last key although the time is still below the
    // duration; there is no next key to blend towards then.
    if (key + 1 >= keys) {
        shake_running = false;
        return;
    }
    const float f = position - float(key);
    shake_offset = vec3_t::lerp(shake_anim[key], shake_anim[key + 1], f) * shake_scale;
}

void core_camera_u::update(float dt) { post_update(dt); }

void core_camera_u::reset() {}

void core_camera_u::set_viewport(uint32_t width, uint32_t height)
{
    // A zero size, which would spoil the aspect ratio, leaves the last projection in place.
    if (!width || !height)
        return;
    aspect = float(width) / float(height);
    const vec2_t extents = fov_to_projection_scales(camera_fov, aspect);
    // The scales are taken as tangents of half the angle: a scale of 1 gives 45 degrees, doubled
    // to 90.
    horizontal_fov = 2.0f * std::atan(extents.x) * degrees_per_radian;
    vertical_fov = 2.0f * std::atan(extents.y) * degrees_per_radian;
    projection = make_perspective_projection(near_plane, far_plane, extents.x, extents.y);
}

void core_camera_u::set_control(int32_t mode, int32_t joystick, const input_joystick_data_t* device)
{
    control_mode = mode;
    joystick_index = joystick;
    // Only the pointer is kept, so the record must live as long as the camera may read it.
    joystick_device = device;
}

void core_camera_u::set_look_axes(int32_t up_down, int32_t left_right)
{
    look_updown_axis = up_down;
    look_leftright_axis = left_right;
}

placement_t core_camera_u::get_placement() const
{
    placement_t placement;
    placement.position = {view_offset.x + float(anchor[0]) * metres_per_cell,
                          view_offset.y + float(anchor[1]) * metres_per_cell,
                          view_offset.z + float(anchor[2]) * metres_per_cell};
    placement.orientation = orientation;
    return placement;
}

void core_camera_u::set_anchor(const vec3_t& offset, const int32_t cells[3])
{
    for (int i = 0; i < 3; ++i)
        anchor[i] = cells[i];
    // view_offset is not touched here, although get_placement reads it against the same anchor.
    position_offset = offset;
    world_position = {float(anchor[0]) * metres_per_cell + offset.x, float(anchor[1]) * metres_per_cell + offset.y,
                      float(anchor[2]) * metres_per_cell + offset.z};
}

void core_camera_u::move_by(const vec3_t& v)
{
    const float sum[3] = {position_offset.x + v.x, position_offset.y + v.y, position_offset.z + v.z};
    int32_t cells[3];
    float rest[3];
    for (int i = 0; i < 3; ++i) {
        // Nearest whole metre: an offset of 0.3 moved by 0.5 gives 0.8, so the anchor gains 256
        // cells and the offset becomes -0.2.
        const float whole = std::nearbyint(sum[i]);
        cells[i] = anchor[i] + int32_t(whole) * int32_t(cells_per_metre);
        rest[i] = sum[i] - whole;
    }
    set_anchor({rest[0], rest[1], rest[2]}, cells);
}

void core_camera_u::clear_position()
{
    const int32_t origin[3] = {0, 0, 0};
    set_anchor({0.0f, 0.0f, 0.0f}, origin);
}

void core_camera_u::fill_view(camera_view_t& view) const
{
    view.view_offset = view_offset;
    view.orientation = orientation;
    for (int i = 0; i < 3; ++i)
        view.anchor[i] = anchor[i];
    view.world_position = world_position;
    view.horizontal_fov = horizontal_fov;
    view.vertical_fov = vertical_fov;
}

void core_camera_u::start_shake(float intensity)
{
    if (shake_anim.count() == 0 || shake_running)
        return;
    shake_running = true;
    shake_time = 0.0f;
    // Only the upper end is limited. With the default scales an intensity of 0.25 gives 0.75 * 0.1
    // + 0.25 * 1 = 0.325.
    const float k = std::fmin(intensity, 1.0f);
    shake_scale = (1.0f - k) * shake_anim_scale_min + k * shake_anim_scale_max;
}

void core_camera_u::update_hand_shake(float dt)
{
    if (hand_shake_limit == vec3_t{0.0f, 0.0f, 0.0f})
        return;
    // The sway is added to the orientation as it stands, so the orientation has to be set afresh
    // before each call or the sway adds up.
    vec3_t angles = quat_to_euler_degrees(orientation);
    if (hand_shake_running)
        hand_shake_time += dt;
    const float t = hand_shake_time;
    const float a = (std::sin(0.3f * t) * 0.4f * std::sin(0.8f * t)) * std::sin(0.5f * t) + 0.6f +
                    0.025f * std::sin(17.0f * t);
    // a stays between about 0.175 and 1.025; the cube widens that to about 0.005 to 1.08, so calm
    // stretches alternate with stronger sway.
    const float amplitude = a * a * a;
    angles.x += (0.25f * std::sin(8.0f * t) + 0.75f * std::sin(0.7f * t)) * amplitude * hand_shake_limit.x;
    angles.y += (0.25f * std::sin(7.0f * t) + 0.75f * std::sin(0.6f * t)) * amplitude * hand_shake_limit.y;
    angles.z += (0.5f * std::sin(1.1f * t) + 0.5f * std::sin(0.9f * t)) * amplitude * hand_shake_limit.z;
    orientation = quat_from_euler_degrees(angles);
}

bool core_camera_u::is_sphere_visible(const sphere_t& sphere) const
{
    // The distance range is left open, so near_plane and far_plane play no part in the answer.
    return sphere_in_view_pyramid(get_placement(), sphere, horizontal_fov, vertical_fov, 0.0f, FLT_MAX);
}

void fill_frustum_view(frustum_draw_context_t& view, const camera_view_t& seen, float far_distance)
{
    view.camera = placement_t{seen.world_position, seen.orientation};
    view.camera_position = seen.world_position;
    for (int axis = 0; axis < 3; ++axis)
        view.view_origin[axis] = seen.anchor[axis];
    // Relative to the anchor, so it is only meaningful together with the view_origin copied above.
    view.placement = placement_t{seen.view_offset, seen.orientation};
    view.fov_h_degrees = seen.horizontal_fov;
    view.fov_v_degrees = seen.vertical_fov;
    view.far_distance = far_distance;
}

}  // namespace zarel
