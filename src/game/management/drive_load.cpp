// The drive load of a preview: the controller, its resources, the vehicle
// definitions, the preview's game state, the map, the actor with its truck
// and trailer, the fixed light and the world around the truck primed first.
// The loading screen steps once after each stepped part, 8 times; the
// warm-up adds 30. The traffic is made before the map, so that its roads and
// prefabs join it as they become ready. The location, the prefab alterations, the
// weather, the reflections and the letterbox are the game's career parts
// and keep their places here as steps that do nothing yet.
#include <memory>
#include <string>

#include "game/actors/game_actor.h"
#include "game/actors/game_vehicles.h"
#include "game/game_process.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/world/core_environment.h"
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
}  // namespace

bool game_ctrl_u::load_game(core_game_proc_t& game, const char* map_name)
{
    process = &game;
    // A normal drive's map is its location's: there is none yet.
    if (!map_name || !*map_name) {
        game.set_current_map("");
        log_error("A drive without a map name needs a career, which this game has not yet.");
        return false;
    }
    // No location in a preview: the loading count is the default.
    game.show_loading_screen(read_loading_count(nullptr));
    start();
    game.loading_step();
    load_resources(true);
    game.loading_step();
    load_vehicle_definitions(nullptr);
    game.loading_step();
    load_location_storages(nullptr);
    game.loading_step();

    owner_ptr_ret_t<game_state_u> state = load_unit_tree<game_state_u>(game_state_u::preview_path);
    game_state.adopt(state);
    // The reader said what is wrong with the file; the drive stops here,
    // before the map is read for nothing.
    if (!game_state) {
        refuse_drive(game, std::string("its game state \"") + game_state_u::preview_path + "\" could not be read");
        return false;
    }
    if (!game_state->truck || !game_state->truck->permanent_vehicle_data) {
        refuse_drive(game, std::string("the truck of \"") + game_state_u::preview_path + "\" has no definition");
        return false;
    }
    game.set_current_map(map_name);
    create_traffic();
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
    // The prefab alterations' step: a preview has no job to alter them for.
    game.loading_step();

    owner_ptr_ret_t<game_actor_u> made = create_default_unit<game_actor_u>();
    actor.adopt(made);
    game.loading_step();
    if (!actor || !game_state) {
        actor.reset();
        return true;
    }
    // A preview puts the truck and every trailer at the map's start.
    array_dyn_t<placement_t>& positions = game_state->vehicle_positions;
    positions.clear();
    if (positions.set_count(1 + game_state->trailers.count()))
        for (uint32_t i = 0; i < positions.count(); ++i)
            positions[i] = start_placement;
    if (!actor->init(*this, game_state->truck.get(), game_state->trailers, game_state->vehicle_positions, true,
                     game_state->trailer_connected)) {
        actor.reset();
        return true;
    }
    // The game state's camera part; its switches wait for the game's HUD.
    actor->set_camera_mode(actor_camera_setting());

    owner_ptr_ret_t<core_environment_u> light = create_default_unit<core_environment_u>();
    environment.adopt(light);
    if (environment) {
        environment->load();
        // The sky is drawn through the drive's camera like the map.
        give_scene_packets(environment->sky_background.get(), get_world_packets());
        give_scene_packets(environment->sky_foreground.get(), get_world_packets());
        light_profile.assign(environment->fine_profile(uint32_t(get_game_time_minutes() / 60) % 24));
    }

    prime_visibility(actor->truck->get_placement().position);
    game.loading_step();
    // Without any camera yet the warm-up asks again for the chosen one.
    camera_to_restore = camera_manager && camera_manager->current_mode < camera_manager_u::slot_count
                            ? camera_manager->current_mode
                            : actor_camera_setting();
    actor->set_camera_mode(0);
    return true;
}

void game_ctrl_u::set_game_time(int64_t minutes, bool relative)
{
    last_game_time_set = minutes;
    last_game_time_relative = relative;
    if (!game_state)
        return;
    constexpr int64_t day = 24 * 60;
    const int64_t now = relative ? int64_t(game_state->game_time) + minutes : minutes;
    game_state->game_time = float(((now % day) + day) % day);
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
