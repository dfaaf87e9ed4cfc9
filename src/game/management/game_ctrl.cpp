#include "game/management/game_ctrl.h"

#include <cmath>

#include "game/actors/game_actor.h"
#include "game/game_process.h"
#include "game/management/game_state.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/sound_data.h"
#include "gamesup/world/core_environment.h"
#include "input/input_events.h"
#include "render/parameter_packet.h"
#include "sound/sound_system.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_ctrl_u, "game_ctrl")

namespace {
// The collision the truck meets is built this far around it every frame.
constexpr vec3_t collision_extents{5.0f, 30.0f, 10.0f};
// The sounds of a drive being loaded; those of the drive itself (the
// truck's among them) are heard from the warm-up's end.
constexpr int32_t loading_sound_group = 30;
constexpr int32_t drive_sound_group = vehicle_sound_group;
}  // namespace

game_ctrl_u::game_ctrl_u()
{
    prepare_budget_ms = drive_prepare_budget_ms;
    // The drive steps its physics after the actor moved the truck.
    steps_physics_in_update = false;
    owner_ptr_ret_t<radio_u> made = create_default_unit<radio_u>();
    radio.adopt(made);
    owner_ptr_ret_t<pp_camera_u> packet = create_default_unit<pp_camera_u>();
    camera_packet_.adopt(packet);
    world_packets_ = make_packet_array(packet_slot_time + 1);
    (*world_packets_)[packet_slot_camera].assign(camera_packet_.get());
}

game_ctrl_u::~game_ctrl_u() = default;

// The drive's own parts go first, then the map (its segments included) and
// the rest of the controller; the actor's truck lives in the map's physics
// world, so it goes before the world does.
void game_ctrl_u::destroy_attributes()
{
    radio.reset();
    game_state.reset();
    free_all_segments();
    actor.reset();
    light_profile.reset();
    environment.reset();
    destroy_unit_table(&descriptor, this);
    base_ctrl_u::destroy_attributes();
    world_packets_.reset();
    camera_packet_.reset();
}

unit_base_t* game_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void game_ctrl_u::start()
{
    input_clear_events();
    sound_set_active_group(loading_sound_group);
    base_ctrl_u::start();
    if (process)
        process->preload_directory_units();
    warming = true;
}

void game_ctrl_u::pre_update() { base_ctrl_u::pre_update(); }

void game_ctrl_u::update(float dt)
{
    prepare_budget_ms = warming ? warm_up_prepare_budget_ms : drive_prepare_budget_ms;
    base_ctrl_u::update(dt);
    if (warming)
        run_warm_up(dt);
    // The application is active while the game's window is.
    if (radio)
        radio->update(input_window_state().render_window_active);
    if (actor) {
        actor->update(dt);
        if (actor->truck)
            build_collision_around(actor->truck->get_placement().position, collision_extents, false);
    }
    if (physics_server)
        physics_server->step(dt);
}

// Input is dropped, the loading bar moves once every 0.2 s, the camera
// turns once around the truck and the segment cache fills; at the end the
// loading screen closes and the actor gets its camera back.
void game_ctrl_u::run_warm_up(float dt)
{
    input_clear_events();
    const int32_t before = int32_t(warm_up_left * 5.0f);
    warm_up_left -= dt;
    if (int32_t(warm_up_left * 5.0f) != before && process)
        process->loading_step();
    if (core_camera_u* camera = get_active_camera())
        camera->view_angles.x = warm_up_left * 2.0f * 3.14159265f / warm_up_seconds;
    if (segment_cache)
        for (uint32_t i = 0; i < warm_up_cache_updates; ++i)
            segment_cache->update();
    if (warm_up_left > 0.0f)
        return;
    if (process)
        process->show_loading_screen(0);
    warm_up_left = 0.0f;
    warming = false;
    if (actor)
        actor->set_camera_mode(camera_to_restore);
    sound_set_active_group(drive_sound_group);
}

const packet_array_t* game_ctrl_u::get_world_packets() const { return world_packets_.get(); }

vec3_t game_ctrl_u::get_player_position() const
{
    if (actor && actor->truck)
        return actor->truck->get_placement().position;
    return base_ctrl_u::get_player_position();
}

quat_t game_ctrl_u::get_player_rotation() const
{
    if (actor && actor->truck)
        return actor->truck->get_placement().orientation;
    return base_ctrl_u::get_player_rotation();
}

int64_t game_ctrl_u::get_game_time_minutes() const
{
    return game_state ? int64_t(game_state->game_time) : 0;
}

}  // namespace zarel
