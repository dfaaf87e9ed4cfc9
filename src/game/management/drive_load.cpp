// The drive load: the controller, its resources, the location's vehicle
// definitions and storages, the game state, the map, the actor with its
// truck and trailer, the weather of the location's flow at the game state's
// time (or the weather the player left), and the world around the truck
// primed first. The loading screen steps once after each stepped part, 8
// times in a preview and 9 in a normal drive; the warm-up adds 30.
//
// A normal drive runs on the career's location with the active profile's
// game state (drive_career.cpp); a new job's truck and trailers are set up
// then. The traffic is made before the map.
#include <memory>
#include <string>

#include "game/actors/game_actor.h"
#include "game/actors/game_vehicles.h"
#include "game/game_proc.h"
#include "game/management/drive_career.h"
#include "game/management/drive_weather.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/management/prefab_alterations.h"
#include "game/rain_effect.h"
#include "game/weather.h"
#include "game/world/resource_server.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "system/cvar.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {
// Metres around the truck whose items are looked at first.
constexpr vec3_t priming_extents{10.0f, 30.0f, 10.0f};

// The reader has said what is wrong; this line says that the drive ends
// there, and the loading screen goes.
void refuse_drive(core_game_proc_t& game, const std::string& reason)
{
    log_error("The drive was refused: %s.", reason.c_str());
    game.show_loading_screen(0);
}

// The vehicle, water and cube reflections of a drive ("g_reflection" bit 1).
bool reflections_asked()
{
    const cvar_t* reflection = find_cvar("g_reflection");
    return reflection && (cvar_get_int(reflection) & 2) != 0;
}
}  // namespace

bool game_ctrl_u::load_game(game_proc_t& game, const char* map_name)
{
    process = &game;
    const bool preview = map_name && *map_name;
    game.show_loading_screen(read_loading_count(game.job_manager ? game.job_manager->location.c_str() : nullptr));
    start();
    game.loading_step();
    load_resources(true);
    game.loading_step();

    const resource_server_u* server = game_resource_server(*this);
    const std::string location_name = drive_location_name(game, preview);
    location_u* location = server ? server->find_location(location_name.c_str()) : nullptr;
    if (!location) {
        refuse_drive(game, location_name.empty() ? std::string("the career names no location")
                                                 : "its location \"" + location_name + "\" is not among the locations");
        return false;
    }
    load_vehicle_definitions(location);
    game.loading_step();
    load_location_storages(location);
    precache_traffic_models();
    game.loading_step();

    std::string map = preview ? map_name : location->map_path.c_str();
    if (preview) {
        owner_ptr_ret_t<game_state_u> state = load_unit_tree<game_state_u>(game_state_u::preview_path);
        game_state.adopt(state);
    } else {
        owner_ptr_ret_t<game_state_u> state = load_profile_game_state(game.profile_manager);
        game_state.adopt(state);
        game.loading_step();
    }
    // The reader said what is wrong with the file; the drive stops here,
    // before the map is read for nothing.
    if (!game_state) {
        refuse_drive(game, preview ? std::string("its game state \"") + game_state_u::preview_path +
                                         "\" could not be read"
                                   : std::string("the profile's game state could not be read"));
        return false;
    }
    const bool had_saved_truck = static_cast<bool>(game_state->truck);
    if (preview && (!game_state->truck || !game_state->truck->permanent_vehicle_data)) {
        refuse_drive(game, std::string("the truck of \"") + game_state_u::preview_path + "\" has no definition");
        return false;
    }
    game.set_current_map(map.c_str());
    game.set_letterbox(true);
    // Made before the map, so that its roads and prefabs join as they become ready.
    create_traffic(location);
    game.loading_step();

    const std::string& path = game.current_map_path;
    std::unique_ptr<file_t> file = fs_open_read(path.c_str());
    if (!file) {
        log_error("Map %s doesn't exist !", path.c_str());
        game.show_loading_screen(0);
        return false;
    }
    if (!load_map(file.get(), nullptr)) {
        log_error("Error loading map %s", path.c_str());
        game.show_loading_screen(0);
        return false;
    }
    file.reset();
    // Without a job a drive alters the prefabs as the job of seed 0 would.
    apply_prefab_alterations(*this, prefab_alterations, game.job_manager ? game.job_manager->rnd_seed : 0);
    game.loading_step();

    owner_ptr_ret_t<game_actor_u> made = create_default_unit<game_actor_u>();
    actor.adopt(made);
    if (actor) {
        actor->process = &game;
        actor->location.assign(location);
    }
    game.loading_step();
    drive_job_t job;
    if (!prepare_drive_vehicles(*this, game, *location, preview, job)) {
        refuse_drive(game, "the career's drive could not be set up");
        return false;
    }
    if (actor) {
        if (actor->init(*this, game_state->truck.get(), game_state->trailers, game_state->vehicle_positions,
                        job.may_uncouple, game_state->trailer_connected))
            game_state->apply();
        else
            actor.reset();
    }

    load_drive_weather(weather, profiles(), *location, game_state->game_time, job, !preview && had_saved_truck);
    // The glass and the rain's sounds follow the drive's weather; the rain
    // is heard with the drive's sounds, from the warm-up's end.
    if (actor)
        actor->weather = weather.get();
    if (weather && weather->rain_effect)
        weather->rain_effect->set_sound_group(rain_effect_t::sound_group);
    // A drive that begins a job has its state and weather on disk before it
    // starts. A state without a truck (no job set one up) is not written: it
    // would replace the profile's career with an empty one.
    if (!preview && !had_saved_truck && game_state->truck)
        save_progress();

    reflections = reflections_asked();
    game.apply_reflection_setup();
    cube_timer = 0.0f;

    prime_visibility(actor && actor->truck ? actor->truck->get_placement().position : start_placement.position);
    game.loading_step();
    // Without any camera yet the warm-up asks again for the chosen one.
    camera_to_restore = camera_manager && camera_manager->current_mode < camera_manager_u::slot_count
                            ? camera_manager->current_mode
                            : actor_camera_setting();
    // The warm-up's turn round the truck is no choice of the player's: a
    // drive left during it keeps the player's camera for the next one.
    if (actor)
        actor->set_camera_mode(0, false);
    return true;
}

// The 10-DOP of the box around the truck into the first three visibility
// boxes: the map around the truck is prepared first.
void game_ctrl_u::prime_visibility(const vec3_t& at)
{
    const kdop_bounds_t box = kdop_bounds_t::of_box(at - priming_extents, at + priming_extents);
    for (uint32_t k = 0; k < view_class_count && k < visibility_boxes.count(); ++k)
        visibility_boxes[k] = box;
}

}  // namespace zarel
