/*
 * Builds the player's truck and trailers in the map's physics world and keeps their coupling,
 * lights, cameras, sounds and drawing in step. init runs the chain: it stores the map, set_vehicle
 * makes the truck and attaches the cameras, create_trailers makes and perhaps couples the trailer,
 * and the HUD and lights are then brought up to the result. Light and camera changes fan out from
 * one place each, apply_lights and on_camera_changed. Drawing reads the camera mode to decide
 * which bodies belong in the picture.
 */
#include "game/actors/game_actor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "game/actors/debug_camera_trv.h"
#include "game/actors/vehicle.h"
#include "game/actors/visual_interior.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/management/base_ctrl.h"
#include "game/management/drawable_view.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_data.h"
#include "game/rain_effect.h"
#include "game/world/location.h"
#include "game/weather.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/hookup/particle_set.h"
#include "game/management/scene_packets.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "model/model_object.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "system/cvar.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_actor_u, "game_actor")

namespace {
// Null for a null map as well as for one that is not a base_ctrl_u, since dynamic_cast passes null
// through; callers keep their default then.
const game_data_u* map_game_data(const core_ctrl_u* map)
{
    const auto* base = dynamic_cast<const base_ctrl_u*>(map);
    return base ? base->game_data.get() : nullptr;
}
}  // namespace

uint32_t actor_camera_setting()
{
    const cvar_t* variable = find_cvar("g_actor_cam");
    const char* text = variable ? cvar_value_string(variable) : nullptr;
    // Base 0 reads "0x3" as 3 and "010" as 8; text without a leading number gives 0, not the 2 of
    // a missing variable.
    return text ? uint32_t(std::strtoul(text, nullptr, 0)) : 2u;
}

game_actor_u::game_actor_u()
{
    hud = std::make_unique<game_actor_hud_u>();
    hud->load_windows(this);
    hud->set_view_visible(400, false);
    // Seeded like the engine's sequence, so a drive's choices repeat.
    mt_random_t::seed(random, 1);
}

void game_actor_u::destroy_attributes()
{
    shadow.reset();
    trailer.reset();
    hud.reset();
    destroy_unit_table(&descriptor, this);
    physics_vehicle_actor_u::destroy_attributes();
}

unit_base_t* game_actor_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// The truck's data and place are checked before anything is built, but the trailers' places only
// after the truck stands, so a false return can leave a truck behind. The map is stored first
// because set_vehicle reads its physics scene.
bool game_actor_u::init(core_ctrl_u& on_map, vehicle_u* vehicle, const owner_array_t<vehicle_u>& trailers,
                        const array_dyn_t<placement_t>& placements, bool may_uncouple_trailers, bool couple_now)
{
    map = &on_map;
    if (const game_data_u* data = map_game_data(map))
        signal_arming_threshold = data->blinker_auto_off_limit;
    if (!vehicle) {
        log_error("[Actor] No vehicle data provided");
        return false;
    }
    if (placements.count() == 0) {
        log_error("[Actor] The drive has no place for its truck.");
        return false;
    }
    if (!set_vehicle(vehicle, placements[0]))
        return false;
    if (!create_trailers(trailers, placements, couple_now))
        return false;
    refresh_hud();
    apply_lights();
    if (interior)
        interior->set_day_night(lights_on);
    may_uncouple = may_uncouple_trailers;
    activation_pending = false;
    owner_ptr_ret_t<debug_camera_trv_u> camera = create_default_unit<debug_camera_trv_u>();
    if (camera.get())
        camera.get()->controller = &on_map;
    // The controller is set while the pointer still has the derived type, as this member holds
    // only the base. The actor keeps ownership; the manager is handed the plain pointer.
    developer_camera.move_assign(owner_ptr_ret_t<debug_camera_u>(static_cast<debug_camera_u*>(camera.take())));
    if (cameras && developer_camera)
        cameras->set_camera(camera_manager_u::developer_mode, developer_camera.get());
    // None or one trailer gives 1.0, two give 1.25 and three 1.5. The max keeps the unsigned
    // subtraction from wrapping when there is no trailer.
    truck->power_factor = 1.0f + 0.25f * float(std::max<uint32_t>(1, trailers.count()) - 1);
    return true;
}

bool game_actor_u::set_vehicle(vehicle_u* vehicle, const placement_t& placement)
{
    if (!map || !map->physics_scene) {
        log_error("[Actor] The map has no physics world for the truck.");
        return false;
    }
    // A trailer hanging on the old truck is released before that truck is replaced and is coupled
    // to the new one at the end. If building fails in between, the old truck stays and the trailer
    // remains uncoupled.
    const bool was_coupled = trailer && trailer->is_attached();
    if (was_coupled) {
        trailer->disconnect();
        set_fuel_rate(false);
    }
    owner_ptr_t<game_physics_vehicle_u> made;
    made.move_assign(create_default_unit<game_physics_vehicle_u>());
    if (!made)
        return false;
    made->player = this;
    // The player's truck is lit by the head lights; a display truck is not.
    made->game_flag = 0;
    // The new truck is built aside in made, so the current one is given up only after init has
    // succeeded.
    if (!made->init(map->physics_scene.get(), vehicle, map))
        return false;
    truck.assign(made.release());
    truck->set_placement(placement);
    hud->end_activation();
    create_sound_instances();
    load_driver();
    // The cab comes before the cameras: the interior camera looks into it.
    create_interior();
    if (auto* cab = dynamic_cast<visual_interior_u*>(interior.get()))
        cab->truck_scene_light.assign(game_truck()->scene_light.get());
    set_precipitation_from_weather();
    attach_camera_manager(map->camera_manager.get());
    setup_cameras();
    // The wheels need collision under them to settle on, so the ground around the spot is built
    // before place_on_ground.
    map->build_collision_around(placement.position, settle_extents, false);
    truck->place_on_ground();
    set_fuel_rate(false);
    // The cameras follow the new truck from behind until the drive picks its
    // camera; the player's choice in "g_actor_cam" is left as it was, so the
    // drive can begin with it.
    if (cameras)
        cameras->start_transition(1, truck.get(), trailer.get(), 0.0f, 0.0f);
    shadow.reset();
    // The box is the chassis body's, around its centre of mass; the shadow
    // hangs from the truck's origin.
    owner_ptr_ret_t<projected_texture_u> cast =
        create_vehicle_shadow(truck->box_min + truck->centre_of_mass_offset,
                              truck->box_max + truck->centre_of_mass_offset, "/material/decal/proj_texture_zfill.mat");
    shadow.adopt(cast);
    apply_beacons();
    // Passing false skips the range test and brings the trailer to the new truck's hook, wherever
    // it stood before.
    if (was_coupled)
        couple_trailer(false);
    return true;
}

bool game_actor_u::create_trailers(const owner_array_t<vehicle_u>& trailers,
                                   const array_dyn_t<placement_t>& placements, bool couple_now)
{
    // The old trailer goes first, so an empty list succeeds and means driving without one, and a
    // failure below also leaves none.
    trailer.reset();
    if (trailers.count() == 0)
        return true;
    if (placements.count() < 2) {
        log_error("[Actor] The drive has a trailer but no place for it.");
        return false;
    }
    if (trailers.count() == 1) {
        owner_ptr_t<game_trailer_actor_u> made;
        made.move_assign(create_default_unit<game_trailer_actor_u>());
        if (!made)
            return false;
        made->player = this;
        if (!made->init(map->physics_scene.get(), trailers.at(0), map))
            return false;
        trailer.assign(made.release());
        trailer->set_placement(placements[1]);
    } else {
        owner_ptr_t<trailer_train_actor_u> made;
        made.move_assign(create_default_unit<trailer_train_actor_u>());
        if (!made)
            return false;
        made->player = this;
        if (!made->init_train(map->physics_scene.get(), trailers, map))
            return false;
        // The further trailers stand where the drive left them, as long as
        // it says where; the rest hang on where the train puts them.
        made->set_placement(placements[1]);
        // further holds the trailers after the first, hence i - 1. With three trailers and three
        // placements, i = 1 puts further 0 at placement 2, and i = 2 ends the loop because there
        // is no index 3.
        for (uint32_t i = 1; i < trailers.count() && 1 + i < placements.count(); ++i)
            made->further.at(i - 1)->set_placement(placements[1 + i]);
        trailer.assign(made.release());
    }
    if (couple_now)
        couple_trailer(false);
    return true;
}

void game_actor_u::set_fuel_rate(bool coupled)
{
    core_vehicle_u* vehicle = truck ? truck->owned_vehicle.get() : nullptr;
    const core_vehicle_data_u* definition = vehicle ? vehicle->permanent_vehicle_data.get() : nullptr;
    // An average of 30 gives 0.3 litres per km alone and 0.48 with a trailer. Without a definition
    // the old value stays.
    if (definition)
        vehicle->consumption = (coupled ? coupled_fuel_rate : solo_fuel_rate) * definition->avg_consumption;
}

bool game_actor_u::couple_trailer(bool check_range)
{
    const driveable_vehicle_data_u* definition = truck ? truck->vehicle_definition.get() : nullptr;
    const trailer_vehicle_data_u* trailer_data = trailer ? trailer->trailer_definition.get() : nullptr;
    if (!definition || !trailer_data || !truck->chassis_body)
        return false;
    if (check_range && !trailer->in_coupling_range())
        return false;
    const placement_t at = truck->get_placement();
    if (!check_range) {
        // A trailer coupled where it stands is first brought behind the hook.
        placement_t behind = at;
        // Lines up the two hooks along the truck's length, +z being backwards: with the truck's
        // hook at z 2.5 and the trailer's at z -4, the trailer's origin goes 6.5 behind the
        // truck's, which brings its hook to 6.5 - 4 = 2.5.
        behind.position = at.position + quat_rotate_vector(at.orientation, {0.0f, 0.0f, definition->thook_position.z -
                                                                                            trailer_data->hook_position.z});
        // Clear of the road, so the trailer's wheels settle onto it.
        behind.position.y += 0.05f;
        trailer->set_placement(behind);
    }
    // The connection point is the truck's hook turned into world coordinates. The placement read
    // above still holds for it, since only the trailer has been moved in between.
    trailer->connect(truck->chassis_body.get(), at.position + quat_rotate_vector(at.orientation, definition->thook_position));
    truck->set_collision_ghost(true);
    // The truck's springs carry the weight on the hook, or its rear sits on
    // its stops.
    trailer->rest_on(truck.get());
    set_fuel_rate(true);
    return true;
}

void game_actor_u::uncouple_trailer()
{
    if (truck) {
        truck->set_collision_ghost(false);
        truck->set_mass_distribution(0.0f, 0.0f);
    }
    if (trailer)
        trailer->disconnect();
    set_fuel_rate(false);
    trailer_lost_shown = true;
}

void game_actor_u::refresh_hud()
{
    if (!hud)
        return;
    hud->refresh_gauges();
    hud->set_views_140_150(lights_on && ignition, dipped_beam);
    hud->set_view_130(engine_brake);
    hud->set_view_visible(120, parking_brake);
    hud->set_view_110(false);
    hud->set_view_100(false);
}

owner_ptr_ret_t<core_interior_u> game_actor_u::make_interior()
{
    owner_ptr_ret_t<visual_interior_u> made = create_default_unit<visual_interior_u>();
    return owner_ptr_ret_t<core_interior_u>(static_cast<core_interior_u*>(made.take()));
}

void game_actor_u::set_camera_mode(uint32_t mode, bool keep_choice)
{
    if (!cameras)
        return;
    cameras->start_transition(mode, truck.get(), trailer.get(), 0.0f, 0.0f);
    // A mode without a camera leaves the manager where it was; only a mode
    // reached is kept for the next drive.
    if (cameras->current_mode >= camera_manager_u::slot_count)
        return;
    if (cvar_t* kept = keep_choice ? find_cvar("g_actor_cam") : nullptr) {
        if (process) {
            // What is stored is the mode the manager ended up in, not the one asked for. With a
            // process it goes through the profile, otherwise straight into the variable.
            set_profile_cvar_int(*kept, *process, int32_t(cameras->current_mode));
        } else {
            char text[16];
            std::snprintf(text, sizeof text, "%u", cameras->current_mode);
            cvar_set_value(kept, text);
        }
    }
    // Runs with keep_choice false too, since the views and sounds depend on the camera and not on
    // whether the choice is kept.
    on_camera_changed(cameras->current_mode);
}

void game_actor_u::on_camera_changed(uint32_t mode)
{
    const bool cab = mode == camera_manager_u::interior_mode;
    const driveable_vehicle_data_u* definition = truck ? truck->vehicle_definition.get() : nullptr;
    const game_data_u* data = map_game_data(map);
    if (hud) {
        hud->set_view_visible(410, !cab);
        hud->set_view_visible(900, !cab && control_mode == CONTROL_mouse);
        if (!cab)
            hud->show_views_401_402();
    }
    if (definition)
        select_sound_set(cab ? 0 : 1);
    // Has to follow select_sound_set, so that a running engine is started from the set for the new
    // view.
    if (engine_running && sound_set)
        start_engine_sounds(*sound_set.get());
    // In the cab the group plays at the map's interior_sound_att, or 0.5 without game data;
    // outside it returns to full volume.
    if (sound_volume_group_t* group = sound_find_group(100))
        group->volume = cab ? (data ? data->interior_sound_att : 0.5f) : 1.0f;
    if (rain_effect_t* rain = weather ? weather->rain_effect.get() : nullptr)
        rain->set_interior_view(cab);
    if (auto* game = dynamic_cast<game_proc_t*>(process))
        game->set_faded_volume(cab ? 0.5f : 1.0f);
}

void game_actor_u::draw(r_draw_context_t& view)
{
    const uint32_t mode = camera_mode();
    // A body whose numbers went bad is left out of the frame.
    const bool truck_seen = truck && placement_drawable(truck->get_placement(), view.camera_position);
    // The head lights sit above the bumper, dipped a little towards the road.
    // They follow only a body with sound numbers: every lit surface reads
    // their projection, and one made of a bad placement would spoil the
    // whole ground.
    if (ignition && truck_seen)
        if (const global_packets_t* globals = global_packets(); globals && globals->truck_light) {
            // Placed before the camera modes part below, so the lamps follow the truck in the cab
            // views too. For an unturned truck at (10,0,20) they stand at (10,1,18), ahead of it
            // since forward is -z.
            const placement_t at = truck->get_placement();
            placement_t lamps{at.position + quat_rotate_vector(at.orientation, head_light_offset),
                              quat_product(at.orientation, quat_from_euler_degrees(head_light_turn))};
            pp_truck_light_u::set_placement(globals->truck_light.get(), lamps);
        }
    const bool trailer_seen = trailer && placement_drawable(trailer->get_placement(), view.camera_position);
    const bool trailer_loose = trailer_seen && !trailer->is_attached();
    if (mode == 2 || mode == 3) {
        if (trailer_loose)
            trailer->update_models(view, true);
        return;
    }
    if (mode == 5) {
        if (truck_seen)
            truck->update_models(view);
        if (trailer_loose)
            trailer->update_models(view, true);
        return;
    }
    if (trailer_seen)
        trailer->update_models(view, true);
    if (truck_seen) {
        truck->update_models(view);
        draw_driver(view);
    }
}

float game_actor_u::game_time_factor() const
{
    const auto* drive = dynamic_cast<const game_ctrl_u*>(map);
    return drive ? drive->game_time_factor : 1.0f;
}

void game_actor_u::draw_shadow(r_draw_context_t& view, const projection_frame_t& frame)
{
    // Takes the gathered time and clears it at once, so a second call before more is gathered ages
    // nothing. With 0.05 s gathered and a factor of 4 the shadows age 0.2 s.
    const float dt = shadow_age_ * game_time_factor();
    shadow_age_ = 0.0f;
    if (trailer && placement_drawable(trailer->get_placement(), view.camera_position))
        trailer->draw_shadow(view, frame, dt);
    const uint32_t mode = camera_mode();
    if (mode == 2 || mode == 3 || mode == 5 || !shadow || !truck)
        return;
    const placement_t at = truck->get_placement();
    if (placement_drawable(at, view.camera_position))
        draw_projected_shadow(frame, *shadow.get(), view, at, dt);
}

void game_actor_u::remove_item(segment_t* segment)
{
    if (shadow)
        shadow->remove_item(segment);
    if (trailer)
        trailer->remove_item(segment);
}

void game_actor_u::update_lights()
{
    physics_vehicle_actor_u::update_lights();
    apply_lights();
}

void game_actor_u::apply_lights()
{
    // The views are set before the packet is looked for, so the HUD follows the switches even
    // without a truck light.
    if (hud)
        hud->set_views_140_150(lights_on && ignition, dipped_beam);
    const global_packets_t* globals = global_packets();
    pp_truck_light_u* lamps = globals ? globals->truck_light.get() : nullptr;
    if (!lamps)
        return;
    if (lights_on && ignition) {
        const std::array<vec4_t, 3>& block = dipped_beam ? dipped_beam_block : main_beam_block;
        // The block's third value, the lamps' position, is the one the
        // packet derives from its placement for every camera.
        lamps->diffuse = block[0];
        lamps->specular = block[1];
    } else {
        // With the lights or the ignition off the packet stays in place, and zero colours are what
        // put the lamps out.
        lamps->diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
        lamps->specular = {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

void game_actor_u::load_driver()
{
    physics_vehicle_actor_u::load_driver();
    setup_driver_packets();
}

void game_actor_u::setup_driver_packets()
{
    model_object_u* model = driver_model.get();
    if (!model)
        return;
    shared_pp_array_t packets = make_pp_array();
    // The plain pointer is taken before packets is moved away in the last call. Without a truck
    // the driver gets no scene light.
    rynpp_model_u* own = packets->create_model_packet();
    if (truck)
        packets->set_scene_light(game_truck()->scene_light.get());
    model->set_parameter_packets(std::move(packets), own);
}

void game_actor_u::apply_beacons()
{
    if (truck)
        truck->bind_model_variables_chassis(beacon);
}

void game_actor_u::draw_in_mirror(r_draw_context_t& view)
{
    if (trailer && placement_drawable(trailer->get_placement(), view.camera_position))
        trailer->update_models(view, true);
    if (truck && placement_drawable(truck->get_placement(), view.camera_position))
        physics_vehicle_actor_u::draw_in_mirror(view);
}

void game_actor_u::crack_ice(const vec3_t& position)
{
    // Another call starts the wait again from zero and adds the wear again.
    ice_state = 1;
    ice_timer = 0.0f;
    ice_position = position;
    if (truck)
        truck->add_wear(ice_wear);
    // The zarel:: prefix reaches the free function, which the member get_wear would hide. A
    // trailer at 0.7 goes to 1.0, as 0.7 + 0.4 is capped; an uncoupled trailer takes nothing.
    if (trailer && trailer->is_attached())
        if (core_vehicle_u* carried = trailer->owned_vehicle.get())
            carried->trailer_wear = std::min(1.0f, zarel::get_wear(*carried) + ice_wear);
}

float game_actor_u::get_total_wear() const
{
    const core_vehicle_u* vehicle = truck ? truck->owned_vehicle.get() : nullptr;
    const core_vehicle_u* carried = trailer ? trailer->owned_vehicle.get() : nullptr;
    // A missing vehicle counts as 0, and an uncoupled trailer still counts. Wear of 0.3 on the
    // truck and 0.4 on the trailer gives 0.7, while 0.7 and 0.6 are cut to 1.
    const float wear = (vehicle ? zarel::get_wear(*vehicle) : 0.0f) + (carried ? carried->trailer_wear : 0.0f);
    return std::clamp(wear, 0.0f, 1.0f);
}

void game_actor_u::report_collision_failure(const physics_shape_t& shape)
{
    if (!hud)
        return;
    // Other materials leave the fail reason as it was.
    if (shape.material == 2)
        hud->set_fail_reason(FAIL_got_stuck);
    else if (shape.material == 3)
        hud->set_fail_reason(FAIL_over_cliff);
}

}  // namespace zarel
