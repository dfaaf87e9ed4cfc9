// The vehicle's environment cube: what lies within 50 m of the truck, lit
// flat and bright, so that the paint and the glass reflect the road and
// the traffic around them. Half the faces a frame keeps its cost down.
#include <cmath>

#include "game/actors/game_actor.h"
#include "game/actors/game_traffic.h"
#include "game/environment_targets.h"
#include "game/management/game_ctrl.h"
#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "render/rect.h"
#include "render/render_context.h"
#include "render/render_view.h"
#include "zlcore/math/mat4_ops.h"

namespace zarel {

namespace {
constexpr uint32_t face_sets[2][3] = {{2, 5, 4}, {3, 0, 1}};
// The face that looks down sees the road under the truck: no sky, and the
// items' models would only be seen from below.
constexpr uint32_t downward_face = 3;
constexpr float vehicle_cube_near = 0.1f;
constexpr float vehicle_cube_far = 50.0f;
constexpr float cube_reach = 50.0f;
// Squared metres during the pass.
constexpr float cube_short_distance_squared = 2000.0f;
constexpr float cube_view_distance_squared = 6400.0f;
constexpr float full_short_distance_squared = 90000.0f;
constexpr float static_diffuse_scale = 0.8f;
constexpr float queued_model_scale = 3.0f;
constexpr vec4_t cube_sky_ambient{1.5f, 1.5f, 1.5f, 1.0f};

// The squared distance from the point to the nearest point of the bounds'
// axis box.
float squared_distance_to(const kdop_bounds_t& bounds, const vec3_t& point)
{
    const float at[3] = {point.x, point.y, point.z};
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float outside =
            std::fmax(0.0f, std::fmax(bounds.minima[axis] - at[axis], at[axis] - bounds.maxima[axis]));
        sum += outside * outside;
    }
    return sum;
}

struct saved_light_t {
    vec4_t ambient, diffuse, specular;
};
}  // namespace

void game_ctrl_u::render_vehicle_reflection()
{
    const uint32_t(&faces)[3] = face_sets[vehicle_faces_upper ? 0 : 1];
    // The other half comes next time, whether this one could be drawn or
    // not.
    vehicle_faces_upper = !vehicle_faces_upper;
    environment_target_t* target = environment_target(environment_vehicle);
    r_context_t* context = current_render_context();
    global_packets_t* g = global_packets();
    r_framebuffer_t* framebuffer = target && context && g ? target->target.get_framebuffer() : nullptr;
    if (!framebuffer)
        return;
    const vec3_t centre = actor ? actor->get_focus_world_position() : vec3_t{0.0f, 0.0f, 0.0f};
    uint32_t width = 0, height = 0;
    framebuffer_get_size(framebuffer, width, height);
    const float aspect = height ? float(width) / float(height) : 1.0f;
    const mat4_t projection = make_perspective_projection(vehicle_cube_near, vehicle_cube_far, aspect, 1.0f);
    const r_view_t face_view = make_view(rect_t{0.0f, float(width), float(height), 0.0f});

    // Lighting: the sun as it is, no shine from the extra lights, a bright
    // sky.
    pp_scene_light_u* sun = g->master_scene_light.get();
    saved_light_t sun_saved{};
    if (sun)
        sun_saved = {sun->ambient, sun->diffuse, sun->specular};
    vec4_t extra_specular[extra_scene_light_count] = {};
    for (uint32_t i = 0; i < extra_scene_light_count; ++i)
        if (pp_scene_light_u* light = g->extra_scene_lights[i].get()) {
            extra_specular[i] = light->specular;
            light->specular = {0.0f, 0.0f, 0.0f, 0.0f};
        }
    // The weather keeps the sky's own ambient to give back.
    if (weather)
        weather_set_sky_ambient(cube_sky_ambient);

    // What lies within reach of the truck, and in it the segments ready to
    // be drawn.
    const vec3_t reach{cube_reach, cube_reach, cube_reach};
    const kdop_bounds_t box = kdop_bounds_t::of_box(centre - reach, centre + reach);
    short_distance_squared = cube_short_distance_squared;
    view_distance_squared = cube_view_distance_squared;
    cube_segments_.clear();
    cube_items_.clear();
    for (segment_t* segment = segment_pool.first(); segment; segment = segment_pool_list_t::next_of(segment)) {
        kdop_item_u* item = segment->owner.get();
        if (!item || !kdop_bounds_t::overlap(item->bounds, box) ||
            squared_distance_to(item->bounds, centre) > view_distance_squared)
            continue;
        if (segment->flags & SEGF_ready) {
            if (segment_cache_cube)
                segment_cache_cube->cache_segment(segment);
            if (segment->joint_piece)
                cube_segments_.push_back(segment);
        }
        cube_items_.push_back(item);
    }
    if (segment_cache_cube)
        segment_cache_cube->refill_buffers();

    scene_pipeline_t pipeline;
    for (const uint32_t face : faces) {
        frustum_draw_context_t view;
        view.pipeline = &pipeline;
        if (!begin_cube_face(*context, framebuffer, face, centre, vehicle_cube_far, face_view, projection, view))
            break;
        if (face != downward_face)
            draw_sky(view);
        if (traffic)
            traffic->clear_decals();
        pipeline.flush();

        // The static world in the sun's diffuse alone, a little darker.
        if (sun) {
            sun->ambient = {0.0f, 0.0f, 0.0f, 0.0f};
            const vec4_t& d = sun_saved.diffuse;
            sun->diffuse = {d.x * static_diffuse_scale, d.y * static_diffuse_scale, d.z * static_diffuse_scale, d.w};
            sun->specular = {0.0f, 0.0f, 0.0f, 0.0f};
        }
        if (segment_cache_cube) {
            segment_cache_cube->notify_items_for_view(&view);
            segment_cache_cube->render_items(&view);
        }
        for (segment_t* segment : cube_segments_)
            segment->draw_cube(&view);
        if (face != downward_face)
            for (kdop_item_u* item : cube_items_)
                item->draw(&view);
        draw_light_sprites(view, false, 1.0f);
        pipeline.flush();

        if (sun) {
            sun->ambient = sun_saved.ambient;
            sun->diffuse = sun_saved.diffuse;
            sun->specular = sun_saved.specular;
        }
        if (traffic && traffic->visible)
            traffic->draw_vehicles(view, true);
        draw_light_sprites(view, false, queued_model_scale);
        pipeline.flush();
    }

    context->bind_framebuffer(nullptr, 0);
    target->target.update();
    short_distance_squared = full_short_distance_squared;
    view_distance_squared = full_view_distance_squared;
    if (weather)
        weather_set_sky_ambient(weather->sky_light_ambient);
    // The extra lights shine with their own colour again. A blending light
    // is not recomputed by the next camera packets: it gets back the shine
    // it had.
    for (uint32_t i = 0; i < extra_scene_light_count; ++i)
        if (pp_scene_light_u* light = g->extra_scene_lights[i].get())
            light->specular = light->blending ? extra_specular[i] : light->ambient;
}

}  // namespace zarel
