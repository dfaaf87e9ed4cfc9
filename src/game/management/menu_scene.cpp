// The menu's picture: the sky, the map, the parked truck's and trailers'
// shadows, the truck and its trailers, the queued light sprites and the
// weather's rain or snow, through one scene pipeline from the menu's camera.
#include "game/actors/game_vehicles.h"
#include "game/game_proc.h"
#include "game/management/drawable_view.h"
#include "game/management/menu_ctrl.h"
#include "game/projected_texture.h"
#include "game/weather.h"
#include "gamesup/camera/core_camera.h"
#include "render/render_context.h"
#include "render/render_view.h"
#include "system/log.h"

namespace zarel {

// Scaled by the game's time scale. Without a game process it is 0, so timers fed by it stand
// still.
float menu_ctrl_u::scene_frame_time() const
{
    const game_proc_t* g = game();
    return g ? float(g->frame_time) * g->time_scale : 0.0f;
}

void menu_ctrl_u::render()
{
    base_ctrl_u::render();
    const core_camera_u* eye = get_active_camera();
    if (!eye)
        return;
    cube_timer -= scene_frame_time();
    // The timer starts at 0, so the first render with a camera draws the cube. It restarts at the
    // full 0.1 s without carrying the overshoot: at 0.04 s a frame it runs 0.06, 0.02, -0.02, so
    // every third frame draws one.
    if (cube_timer <= 0.0f) {
        render_view(eye->get_placement().position);
        cube_timer = cube_interval;
    }
}

void menu_ctrl_u::draw(r_draw_context_t*)
{
    r_context_t* context = current_render_context();
    if (!context)
        return;
    core_camera_u* eye = get_active_camera();
    camera_view_t seen;
    if (!start_camera_frame(*context, eye, "menu camera's", seen, bad_view_logged_))
        return;
    frustum_draw_context_t view;
    // The pipeline is a member and the view only points to it, so what the calls below queue
    // through the view is drawn by the flushes here.
    view.pipeline = &scene_pipeline_;
    fill_frustum_view(view, seen, eye->far_plane);
    set_view_camera_packets(view, view.placement, false);
    context->set_projection(eye->projection);

    draw_sky(view);
    // The flushes keep the layers in order: the sky is out before the map is queued, and the map
    // before the shadows that fall on it.
    scene_pipeline_.flush();
    render_map(view);
    scene_pipeline_.flush();

    const game_proc_t* g = game();
    const projection_frame_t frame =
        scene_projection_frame(g ? &g->viewport : nullptr, *context, eye->projection, this);
    const float dt = scene_frame_time();
    // Shadow, truck and trailers are each tested on their own, so a menu without a truck, or one
    // too far from the camera to draw, still shows the rest.
    if (shadow && truck_body && placement_drawable(truck_body->get_placement(), view.camera_position))
        draw_projected_shadow(frame, *shadow.get(), view, truck_body->get_placement(), dt);
    if (trailer_actor && placement_drawable(trailer_actor->get_placement(), view.camera_position))
        trailer_actor->draw_shadow(view, frame, dt);
    if (g)
        context->set_view(g->viewport);
    if (truck_body && placement_drawable(truck_body->get_placement(), view.camera_position))
        truck_body->update_models(view);
    if (trailer_actor && placement_drawable(trailer_actor->get_placement(), view.camera_position))
        trailer_actor->update_models(view, true);
    draw_light_sprites(view, false, 1.0f);
    if (weather)
        weather_draw_precipitation(*weather.get(), view, false, this);
    scene_pipeline_.flush();
    // The sprites are emptied only after the last flush, so that the next frame starts with a
    // fresh list.
    light_sprites.clear();
}

void menu_ctrl_u::uncache_segment(segment_t* segment)
{
    base_ctrl_u::uncache_segment(segment);
    if (trailer_actor)
        trailer_actor->remove_item(segment);
    if (shadow)
        shadow->remove_item(segment);
}

}  // namespace zarel
