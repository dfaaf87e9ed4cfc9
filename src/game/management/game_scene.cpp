// The drive's picture: the cab's mirrors into their targets, then the main
// view: cleared, the sky, the map, the actor, the queued light sprites, the
// cab interior in the cab camera and the debug lines, through one scene
// pipeline from the active camera; the 3D sound listener follows the camera.
// The weather lights the scene and sets its fog through the scene's packets;
// its sky, rain and snow come with the drive's drawing. The traffic draws
// after the truck, with its shadow and headlight decals.
#include "game/actors/game_actor.h"
#include "game/actors/game_traffic.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/drawable_view.h"
#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/world/core_environment.h"
#include "model/model_object.h"
#include "render/debug_lines.h"
#include "render/parameter_packet.h"
#include "render/render_context.h"
#include "render/render_pipeline.h"
#include "render/render_view.h"
#include "sound/sound_system.h"
#include "system/log.h"

namespace zarel {

// The cab follows the truck and the driver's head of this frame, and its
// mirrors are drawn into their targets before the window's view is set up
// for the frame that shows them.
void game_ctrl_u::render()
{
    base_ctrl_u::render();
    if (!actor)
        return;
    actor->update_interior_placement();
    actor->render_mirrors();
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
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context->set_clear_color(black);
    context->clear(true, true, true);

    // Everything is drawn relative to the camera's anchor, so far from the
    // origin the positions stay exact.
    camera_view_t seen;
    camera->fill_view(seen);
    // A view gone bad shows black until the camera is sound again.
    if (!camera_view_drawable(seen, camera->near_plane, camera->far_plane)) {
        if (!bad_view_logged_)
            log_error("The camera's view cannot be drawn (position %g %g %g); the frame stays black.",
                      double(seen.world_position.x), double(seen.world_position.y), double(seen.world_position.z));
        bad_view_logged_ = true;
        return;
    }
    bad_view_logged_ = false;
    scene_pipeline_t& pipeline = scene_pipeline_;
    frustum_draw_context_t view;
    view.pipeline = &pipeline;
    view.camera = placement_t{seen.world_position, seen.orientation};
    view.camera_position = seen.world_position;
    for (int axis = 0; axis < 3; ++axis)
        view.view_origin[axis] = seen.anchor[axis];
    // The map's boxes are found in world space; what is drawn asks for its
    // visibility relative to the anchor.
    view.placement = placement_t{seen.view_offset, seen.orientation};
    view.fov_h_degrees = seen.horizontal_fov;
    view.fov_v_degrees = seen.vertical_fov;
    view.far_distance = camera->far_plane;
    if (camera_packet_)
        pp_camera_u::set_from_placement(camera_packet_.get(), placement_t{seen.view_offset, seen.orientation},
                                        seen.anchor);
    // The scene's packets follow the same eye: what draws with them (the
    // map's hinges) sits where the map does.
    set_scene_camera_packets(seen.anchor, placement_t{seen.view_offset, seen.orientation}, false);
    context->set_projection(camera->projection);

    draw_sky(view);
    render_map(view);
    pipeline.flush();
    // The shadows lie on the map's pieces just drawn, under the truck.
    if (actor) {
        projection_frame_t frame;
        if (process) {
            frame.viewport = process->viewport;
        } else {
            frame.viewport.right = float(context->screen.right);
            frame.viewport.top = float(context->screen.top);
        }
        frame.camera_projection = camera->projection;
        frame.map = this;
        frame.device = context;
        actor->draw_shadow(view, frame);
        actor->draw(view);
    }
    if (traffic && traffic->visible) {
        traffic->clear_decals();
        traffic->draw_vehicles(view, false);
    }
    // The rain and snow blend over everything solid.
    if (weather)
        weather_draw_precipitation(*weather.get(), view, false, this);
    draw_light_sprites(view, false, 1.0f);
    pipeline.flush();
    // The truck is heard from where it is seen.
    sound_set_listener(placement_t{seen.world_position, seen.orientation}, truck_velocity());
    if (actor && camera_manager && camera_manager->current_mode == camera_manager_u::interior_mode) {
        actor->render_interior(view);
        pipeline.flush();
    }
    lines_draw();
}

// A segment's pieces may be covered by the shadows; they go before the
// segment's buffers do.
void game_ctrl_u::uncache_segment(segment_t* segment)
{
    base_ctrl_u::uncache_segment(segment);
    if (actor)
        actor->remove_item(segment);
}

vec3_t game_ctrl_u::truck_velocity() const
{
    if (actor && actor->truck && actor->truck->chassis_body)
        return actor->truck->chassis_body->linear_velocity();
    return {0.0f, 0.0f, 0.0f};
}

}  // namespace zarel
