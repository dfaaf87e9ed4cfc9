// The base controller's passes into targets of their own: the water
// reflections before the frame, and the sky cube that the generic
// environment target keeps. The game and the menu both draw with them.
#include <cmath>
#include <cstring>

#include "game/environment_targets.h"
#include "game/management/base_ctrl.h"
#include "game/management/drawable_view.h"
#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_cache.h"
#include "render/parameter_packet.h"
#include "render/rect.h"
#include "render/render_context.h"
#include "render/render_pipeline.h"
#include "render/render_view.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/scalar.h"

namespace zarel {

namespace {
constexpr float generic_cube_near = 0.1f;
constexpr float generic_cube_far = 200.0f;
}  // namespace

bool place_frustum_view(frustum_draw_context_t& view, const vec3_t& world, const quat_t& rotation)
{
    // A point the cells cannot hold is no place to look from.
    const float limit = float(INT32_MAX) / 256.0f;
    const float at[3] = {world.x, world.y, world.z};
    for (const float value : at)
        if (!std::isfinite(value) || std::fabs(value) >= limit)
            return false;
    float remainder[3];
    for (int axis = 0; axis < 3; ++axis) {
        view.view_origin[axis] = int32_t(std::floor(at[axis] * 256.0f));
        remainder[axis] = at[axis] - float(view.view_origin[axis]) / 256.0f;
    }
    view.camera = placement_t{world, rotation};
    view.camera_position = world;
    view.placement = placement_t{{remainder[0], remainder[1], remainder[2]}, rotation};
    return true;
}

void mirror_view_at_level(r_draw_context_t& view, placement_t& eye, float level)
{
    const float drop = 2.0f * std::fabs(view.camera_position.y - level);
    view.camera_position.y -= drop;
    view.camera.position.y -= drop;
    eye.position.y -= drop;
    vec3_t angles = quat_to_euler_degrees(view.camera.orientation);
    angles.y = -angles.y;
    angles.z = 180.0f - angles.z;
    const quat_t turned = quat_from_euler_degrees(angles);
    view.camera.orientation = turned;
    eye.orientation = turned;
}

void base_ctrl_u::set_view_camera_packets(const r_draw_context_t& view, const placement_t& eye, bool mirrored)
{
    const packet_array_t* packets = get_world_packets();
    if (packet_in_slot<pp_camera_u>(packets, packet_slot_camera))
        fill_camera(static_cast<pp_camera_u*>((*packets)[packet_slot_camera].get()), eye, view.view_origin,
                    mirrored);
    set_scene_camera_packets(view.view_origin, eye, mirrored);
}

environment_target_t* base_ctrl_u::environment_target(uint32_t) const { return nullptr; }

void base_ctrl_u::prepare_frame() { render_water_reflections(); }

void base_ctrl_u::render_water_reflections()
{
    if (water_levels.empty())
        return;
    core_camera_u* camera = get_active_camera();
    r_context_t* context = current_render_context();
    if (!camera || !context)
        return;
    camera_view_t seen;
    camera->fill_view(seen);
    if (!camera_view_drawable(seen, camera->near_plane, camera->far_plane))
        return;
    const bool with_map = water_reflection_enabled();
    mirror_view_t view;
    render_view_pipeline_t pipeline(view);
    bool bound = false;
    // A level is mirrored only while the view sees one of its pieces: the
    // segments around keep levels alive behind the eye as well.
    frustum_draw_context_t main_sight;
    fill_frustum_view(main_sight, seen, camera->far_plane);
    for (const std::unique_ptr<drawable_data_t>& water : water_levels) {
        r_framebuffer_t* framebuffer = water ? water->target.get_framebuffer() : nullptr;
        if (!framebuffer)
            continue;
        if (segment_cache && !segment_cache->water_in_sight(main_sight, main_sight.view_origin, water->level))
            continue;
        context->bind_framebuffer(framebuffer, 0);
        bound = true;
        uint32_t width = 0, height = 0;
        framebuffer_get_size(framebuffer, width, height);
        view.set_viewport_size(float(width), float(height));
        view.set_fov(camera->camera_fov, 0.0f);
        view.set_depth_range(camera->near_plane, camera->far_plane);

        frustum_draw_context_t below;
        fill_frustum_view(below, seen, camera->far_plane);
        below.pipeline = &pipeline;
        mirror_view_at_level(below, below.placement, water->level);
        set_view_camera_packets(below, below.placement, false);
        draw_sky(below);
        // The only plane kept: what stands above the water.
        const float level_relative = water->level - float(below.view_origin[1]) / 256.0f;
        // The cached segments as they are: a whole map pass for this eye
        // would let go of segments (and with them water levels) that the
        // main view keeps. Of them, only the pieces this target's frustum
        // holds above the water are drawn.
        if (with_map) {
            if (segment_cache) {
                segment_cache->refill_buffers();
                frustum_draw_context_t sight;
                sight.placement = below.placement;
                std::memcpy(sight.view_origin, below.view_origin, sizeof sight.view_origin);
                // The projection the view draws with: the target's own shape.
                const float aspect = width && height ? float(width) / float(height) : 1.0f;
                const vec2_t extents = fov_to_projection_scales(view.fov, aspect);
                sight.fov_h_degrees = 2.0f * std::atan(extents.x) / degrees_to_radians;
                sight.fov_v_degrees = 2.0f * std::atan(extents.y) / degrees_to_radians;
                sight.far_distance = camera->far_plane;
                segment_cache->render_seen_items(&below, sight, level_relative);
            }
            for (auto* entry = active_items.first(); entry; entry = active_items.next(entry))
                if (kdop_item_u* item = entry->element.get(); item && item->get_type() == KIT_mover)
                    item->draw(&below);
        }
        // Only what stands above the water is reflected: the plane y = level
        // in the eye's space, kept on its upper side.
        const vec3_t normal = quat_rotate_vector_inverse(below.placement.orientation, {0.0f, 1.0f, 0.0f});
        const float plane[4] = {normal.x, normal.y, normal.z, below.placement.position.y - level_relative};
        view.set_clip_plane(plane);
        view.flush();
        view.draw();
        below.draw_items();
        view.reset();
        water->target.update();
    }
    if (bound)
        context->bind_framebuffer(nullptr, 0);
}

bool base_ctrl_u::begin_cube_face(r_context_t& context, r_framebuffer_t* framebuffer, uint32_t face,
                                  const vec3_t& centre, float far, const r_view_t& face_view,
                                  const mat4_t& projection, frustum_draw_context_t& view)
{
    if (!place_frustum_view(view, centre, cube_face_direction(face)))
        return false;
    view.fov_h_degrees = 90.0f;
    view.fov_v_degrees = 90.0f;
    view.far_distance = far;
    context.bind_framebuffer(framebuffer, face + 3);
    context.set_view(face_view);
    context.set_projection(projection);
    context.clear(false, true, true);
    set_view_camera_packets(view, view.placement, false);
    return true;
}

void base_ctrl_u::render_view(const vec3_t& position)
{
    environment_target_t* generic = environment_target(environment_generic);
    r_context_t* context = current_render_context();
    if (!weather || !generic || !context)
        return;
    r_framebuffer_t* framebuffer = generic->target.get_framebuffer();
    if (!framebuffer)
        return;
    uint32_t width = 0, height = 0;
    framebuffer_get_size(framebuffer, width, height);
    const float aspect = height ? float(width) / float(height) : 1.0f;
    // Each face sees exactly a quarter turn both ways.
    const mat4_t projection = make_perspective_projection(generic_cube_near, generic_cube_far, aspect, 1.0f);
    const r_view_t face_view = make_view(rect_t{0.0f, float(width), float(height), 0.0f});
    scene_pipeline_t pipeline;
    for (uint32_t face = 0; face < 6; ++face) {
        frustum_draw_context_t view;
        view.pipeline = &pipeline;
        if (!begin_cube_face(*context, framebuffer, face, position, generic_cube_far, face_view, projection, view))
            break;
        // The sun's size on the cube (the weather's water_reflection_sun_scale)
        // comes with the weather's own sky drawing.
        draw_sky(view);
        pipeline.flush();
    }
    context->bind_framebuffer(nullptr, 0);
    generic->target.update();
}

}  // namespace zarel
