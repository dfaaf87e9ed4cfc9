// The drive's picture: the cab's mirrors into their targets, then the main
// view: cleared, the sky, the map, the actor, the queued light sprites, the
// cab interior in the cab camera and the debug lines, through one scene
// pipeline from the active camera; the 3D sound listener follows the camera.
// The weather lights the scene and sets its fog through the scene's packets;
// its sky, rain and snow come with the drive's drawing. The traffic draws
// after the truck, with its shadow and headlight decals.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/actors/game_actor.h"
#include "game/actors/game_traffic.h"
#include "game/environment_targets.h"
#include "game/game_proc.h"
#include "game/management/drawable_view.h"
#include "game/management/game_ctrl.h"
#include "game/management/scene_packets.h"
#include "game/rain_texture.h"
#include "game/weather.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/world/core_environment.h"
#include "model/model_object.h"
#include "render/debug_lines.h"
#include "render/parameter_packet.h"
#include "render/rect.h"
#include "render/render_context.h"
#include "render/render_pipeline.h"
#include "render/render_view.h"
#include "sound/sound_system.h"
#include "system/log.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {
// The cab mirrors see the map this far, this wide.
constexpr float mirror_distance = 100.0f;
constexpr float mirror_fov_degrees = 55.0f;
// The splashes are looked for this far down the view, and this much
// around it.
constexpr float rain_decal_depth = 100.0f;
constexpr float rain_decal_margin = 20.0f;

// The 10-DOP around the view's pyramid from its eye to the depth.
kdop_bounds_t view_pyramid_bounds(const r_draw_context_t& view, float depth)
{
    const placement_t& eye = view.camera;
    const float half_w = std::tan((view.get_fov_horizontal() * std::numbers::pi_v<float> / 180.0f) * 0.5f) * depth;
    const float half_h = std::tan((view.get_fov_vertical() * std::numbers::pi_v<float> / 180.0f) * 0.5f) * depth;
    kdop_bounds_t bounds;
    kdop_bounds_t::reset(bounds);
    kdop_bounds_t::add_point(bounds, eye.position);
    for (const float sx : {-1.0f, 1.0f})
        for (const float sy : {-1.0f, 1.0f})
            kdop_bounds_t::add_point(
                bounds, eye.position + quat_rotate_vector(eye.orientation, {sx * half_w, sy * half_h, -depth}));
    return bounds;
}
}  // namespace

float game_ctrl_u::scene_frame_time() const
{
    return process ? float(process->frame_time) * process->time_scale : item_frame_time;
}

environment_target_t* game_ctrl_u::environment_target(uint32_t index) const
{
    if (!process || index >= environment_target_count)
        return nullptr;
    environment_target_t& target = process->environment_targets[index];
    return target.renders ? &target : nullptr;
}

bool game_ctrl_u::in_cab_camera() const
{
    return camera_manager && camera_manager->current_mode == camera_manager_u::interior_mode;
}

void game_ctrl_u::prepare_frame()
{
    base_ctrl_u::prepare_frame();
    if (process && process->pause_counts[PAUSE_world_render] > 0)
        return;
    light_sprites.clear();
    // The cab follows the truck and the driver's head of this frame, and
    // its dashboard and mirrors are drawn into their targets before the
    // window's view shows them.
    if (!actor || !in_cab_camera())
        return;
    draw_dashboard();
    actor->update_interior_placement();
    actor->render_mirrors();
}

void game_ctrl_u::render()
{
    base_ctrl_u::render();
    if (!actor)
        return;
    if (reflections)
        render_vehicle_reflection();
    cube_timer -= scene_frame_time();
    if (cube_timer <= 0.0f) {
        render_view(actor->get_focus_world_position());
        cube_timer = cube_interval;
    }
}

void game_ctrl_u::draw_dashboard()
{
    if (!actor || !in_cab_camera())
        return;
    core_interior_u* cab = actor->interior.get();
    ui::window_u* dashboard = cab ? cab->dashboard.get() : nullptr;
    environment_target_t* target = environment_target(environment_dashboard);
    ui::window_manager_t* manager = ui::get_window_manager();
    if (!dashboard || !target || !manager)
        return;
    uint32_t width = 0, height = 0;
    if (r_framebuffer_t* framebuffer = target->target.framebuffer)
        framebuffer_get_size(framebuffer, width, height);
    else if (const render_target_spec_t* spec = environment_target_spec(environment_dashboard)) {
        width = spec->width;
        height = spec->height;
    }
    // The display's own area fills the target, whatever its size in the
    // cab's script.
    const ui::ui_rect_t area = dashboard->area();
    const float half_width = std::fabs(area.right - area.left) * 0.5f;
    const float half_height = std::fabs(area.bottom - area.top) * 0.5f;
    if (!(half_width > 0.0f) || !(half_height > 0.0f))
        return;
    const mat4_t projection = make_ortho_projection(-1.0f, 1.0f, half_width, half_height);
    manager->render_window(dashboard, rect_t{0.0f, float(width), float(height), 0.0f}, &target->target,
                           projection);
}

void game_ctrl_u::draw(r_draw_context_t*)
{
    core_camera_u* camera = get_active_camera();
    // A drive without a truck (a normal drive until the career gives it
    // one) has no camera: said once, not every frame.
    if (!camera) {
        if (!no_camera_logged_)
            log_error("No active camera present");
        no_camera_logged_ = true;
        return;
    }
    no_camera_logged_ = false;
    r_context_t* context = current_render_context();
    if (!context)
        return;
    // Everything is drawn relative to the camera's anchor, so far from the
    // origin the positions stay exact. A view gone bad shows black until the
    // camera is sound again.
    camera_view_t seen;
    if (!start_camera_frame(*context, camera, "camera's", seen, bad_view_logged_))
        return;
    scene_pipeline_t& pipeline = scene_pipeline_;
    frustum_draw_context_t view;
    view.pipeline = &pipeline;
    fill_frustum_view(view, seen, camera->far_plane);
    // The scene's packets follow the same eye: what draws with them (the
    // map's hinges) sits where the map does.
    set_view_camera_packets(view, view.placement, false);
    context->set_projection(camera->projection);

    // The splashes are sized for how high the eye is above the road under
    // the truck.
    if (rain_decals_fall() && actor && actor->truck)
        step_rain_texture(scene_frame_time(),
                          seen.world_position.y - (actor->truck->get_placement().position.y - 1.0f));
    if (traffic)
        traffic->clear_decals();
    draw_map_and_sky(view, pipeline);
    // The shadows lie on the map's pieces just drawn, under the truck; they
    // draw through targets of their own, so the window's viewport is set
    // again after them.
    if (actor) {
        const projection_frame_t frame =
            scene_projection_frame(process ? &process->viewport : nullptr, *context, camera->projection, this);
        actor->draw_shadow(view, frame);
        if (process)
            context->set_view(process->viewport);
        actor->draw(view);
    }
    // The sprite batches are filled anew by the next queued draw, so what
    // the view holds of them is drawn before the traffic queues its lamps.
    draw_light_sprites(view, false, 1.0f);
    pipeline.flush();
    draw_rain_decals(view);
    if (traffic && traffic->visible)
        traffic->draw_vehicles(view, false);
    // The rain and snow blend over everything solid.
    draw_precipitation(view, false);
    draw_light_sprites(view, false, 1.0f);
    pipeline.flush();
    // The truck is heard from where it is seen.
    sound_set_listener(placement_t{seen.world_position, seen.orientation}, truck_velocity());
    light_sprites.clear();
    if (actor && in_cab_camera())
        actor->render_interior(view);
    draw_light_sprites(view, false, 1.0f);
    pipeline.flush();
    lines_draw();
}

void game_ctrl_u::draw_map_and_sky(r_draw_context_t& view, scene_pipeline_t& pipeline)
{
    r_context_t* context = current_render_context();
    if (!process || !context) {
        draw_sky(view);
        render_map(view);
        pipeline.flush();
        return;
    }
    // Drawn first, the sky would be shaded over the whole view and then
    // mostly hidden by the map. Drawn after the map's opaque surfaces at the
    // far end of the depth range, it is shaded only where nothing stands,
    // which is all of it that can be seen: the same picture for a fraction
    // of the work.
    render_map(view);
    pipeline.flush_solid();
    r_view_t far = process->viewport;
    far.min_depth = 1.0f;
    far.max_depth = 1.0f;
    context->set_view(far);
    sky_pipeline_.set_sky_at_far_plane(true);
    view.pipeline = &sky_pipeline_;
    // The models the map queued are drawn in their own step, in front: the
    // sky queues and draws only its bodies.
    std::vector<light_sprite_t> queued = light_sprites.set_aside();
    draw_sky(view);
    sky_pipeline_.flush();
    light_sprites.put_back(std::move(queued));
    view.pipeline = &pipeline;
    context->set_view(process->viewport);
    pipeline.flush();
}

void game_ctrl_u::draw_mirror_scene(render_view_t& view, r_draw_context_t& context)
{
    const placement_t eye{position_relative_to_origin(context.camera_position, context.view_origin),
                          context.camera.orientation};
    // The sky and the map see from the mirror until the main view takes the
    // packets back for its own eye.
    set_view_camera_packets(context, eye, true);
    // The mirrored eye turns every triangle's winding round.
    view.view.mirrored = true;
    // The mirror's far plane ends well inside the sky's models: the sky's
    // layer reaches as far as the main view's, which holds them.
    if (const core_camera_u* main_camera = get_active_camera())
        view.set_layer_depth(1, view.near_distances[1], std::max(view.far_distances[1], main_camera->far_plane));
    draw_sky(context);
    if (traffic)
        traffic->clear_decals();
    render_cube_view(context, mirror_distance, mirror_fov_degrees);
    if (traffic && traffic->visible)
        traffic->draw_vehicles(context, false);
    draw_light_sprites(context, true, 1.0f);
    draw_rain_decals(context);
    draw_precipitation(context, true);
    context.pipeline->flush();
}

void game_ctrl_u::draw_rain_decals(r_draw_context_t& view)
{
    if (!rain_decals_fall())
        return;
    // The splashes reach past what the view sees: a drop beside the road
    // still lands on it.
    kdop_bounds_t bounds = view_pyramid_bounds(view, std::min(view_range, rain_decal_depth));
    kdop_bounds_t::widen(bounds, rain_decal_margin);
    draw_rain_texture(view, bounds);
    view.pipeline->flush();
}

// Items not met for a while are let go with their pieces.
void game_ctrl_u::step_rain_texture(float dt, float height)
{
    if (!rain_texture)
        return;
    rain_texture->update(std::isfinite(dt) && dt > 0.0f ? dt : 0.0f);
    rain_texture->step(dt, height);
}

void game_ctrl_u::draw_rain_texture(r_draw_context_t& view, const kdop_bounds_t& bounds)
{
    if (!rain_texture)
        return;
    // The map items under the bounds whose segments take projected textures
    // are covered first.
    if (const kdop_bounds_t* root = tree(0).root())
        collect_projected_items(*rain_texture.get(), bounds, root);
    rain_texture->draw(view, bounds);
}

// A mirror or reflection pass only places the particles around its eye: the
// main view alone moves them.
void game_ctrl_u::draw_precipitation(r_draw_context_t& view, bool mirror_pass)
{
    if (weather)
        weather_draw_precipitation(*weather.get(), view, mirror_pass, this);
}

// A segment's pieces may be covered by the shadows; they go before the
// segment's buffers do.
void game_ctrl_u::uncache_segment(segment_t* segment)
{
    base_ctrl_u::uncache_segment(segment);
    if (actor)
        actor->remove_item(segment);
    if (rain_texture)
        rain_texture->remove_item(segment);
}

vec3_t game_ctrl_u::truck_velocity() const
{
    if (actor && actor->truck && actor->truck->chassis_body)
        return actor->truck->chassis_body->linear_velocity();
    return {0.0f, 0.0f, 0.0f};
}

}  // namespace zarel
