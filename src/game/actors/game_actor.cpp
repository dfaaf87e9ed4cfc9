#include "game/actors/game_actor.h"

#include <cstdio>
#include <cstdlib>

#include "game/actors/vehicle.h"
#include "game/actors/visual_interior.h"
#include "game/management/drawable_view.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "system/cvar.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_actor_u, "game_actor")

uint32_t actor_camera_setting()
{
    const cvar_t* variable = find_cvar("g_actor_cam");
    const char* text = variable ? cvar_value_string(variable) : nullptr;
    return text ? uint32_t(std::strtoul(text, nullptr, 0)) : 2u;
}

void game_actor_u::destroy_attributes()
{
    trailer.reset();
    destroy_unit_table(&descriptor, this);
    physics_vehicle_actor_u::destroy_attributes();
}

unit_base_t* game_actor_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool game_actor_u::init(core_ctrl_u& on_map, vehicle_u* vehicle, const owner_array_t<vehicle_u>& trailers,
                        const array_dyn_t<placement_t>& placements, bool may_uncouple_trailers, bool couple_now)
{
    map = &on_map;
    may_uncouple = may_uncouple_trailers;
    if (!vehicle || placements.count() == 0) {
        log_error("[Actor] The drive has no truck or no place for it.");
        return false;
    }
    if (!set_vehicle(vehicle, placements[0]))
        return false;
    return create_trailers(trailers, placements, couple_now);
}

bool game_actor_u::set_vehicle(vehicle_u* vehicle, const placement_t& placement)
{
    if (!map || !map->physics_scene) {
        log_error("[Actor] The map has no physics world for the truck.");
        return false;
    }
    owner_ptr_t<game_physics_vehicle_u> made;
    made.move_assign(create_default_unit<game_physics_vehicle_u>());
    if (!made || !made->init(map->physics_scene.get(), vehicle, map))
        return false;
    truck.assign(made.release());
    truck->set_placement(placement);
    create_sound_instances();
    // The cab comes before the cameras: the interior camera looks into it.
    create_interior();
    attach_camera_manager(map->camera_manager.get());
    setup_cameras();
    map->build_collision_around(placement.position, settle_extents, false);
    truck->place_on_ground();
    // The cameras follow the new truck from behind until the drive picks its
    // camera; the player's choice in "g_actor_cam" is left as it was, so the
    // drive can begin with it.
    if (cameras)
        cameras->start_transition(1, truck.get(), trailer.get(), 0.0f, 0.0f);
    return true;
}

bool game_actor_u::create_trailers(const owner_array_t<vehicle_u>& trailers,
                                   const array_dyn_t<placement_t>& placements, bool couple_now)
{
    trailer.reset();
    if (trailers.count() == 0)
        return true;
    if (placements.count() < 2) {
        log_error("[Actor] The drive has a trailer but no place for it.");
        return false;
    }
    owner_ptr_t<game_trailer_actor_u> made;
    made.move_assign(create_default_unit<game_trailer_actor_u>());
    if (!made || !made->init(map->physics_scene.get(), trailers.at(0), map))
        return false;
    trailer.assign(made.release());
    trailer->set_placement(placements[1]);
    if (couple_now)
        couple_trailer();
    return true;
}

void game_actor_u::couple_trailer()
{
    const driveable_vehicle_data_u* definition = truck ? truck->vehicle_definition.get() : nullptr;
    const trailer_vehicle_data_u* trailer_data = trailer ? trailer->trailer_definition.get() : nullptr;
    if (!definition || !trailer_data || !truck->chassis_body)
        return;
    const placement_t at = truck->get_placement();
    placement_t behind = at;
    behind.position = at.position + quat_rotate_vector(at.orientation, {0.0f, 0.0f, definition->thook_position.z -
                                                                                        trailer_data->hook_position.z});
    // Clear of the road, so the trailer's wheels settle onto it.
    behind.position.y += 0.05f;
    trailer->set_placement(behind);
    trailer->connect(truck->chassis_body.get(), at.position + quat_rotate_vector(at.orientation, definition->thook_position));
    // The truck's springs carry the weight on the hook, or its rear sits on
    // its stops.
    trailer->rest_on(truck.get());
}

owner_ptr_ret_t<core_interior_u> game_actor_u::make_interior()
{
    owner_ptr_ret_t<visual_interior_u> made = create_default_unit<visual_interior_u>();
    return owner_ptr_ret_t<core_interior_u>(static_cast<core_interior_u*>(made.take()));
}

void game_actor_u::set_camera_mode(uint32_t mode)
{
    if (!cameras)
        return;
    cameras->start_transition(mode, truck.get(), trailer.get(), 0.0f, 0.0f);
    // A mode without a camera leaves the manager where it was; only a mode
    // reached is kept for the next drive.
    if (cameras->current_mode >= camera_manager_u::slot_count)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%u", cameras->current_mode);
    if (cvar_t* kept = find_cvar("g_actor_cam"))
        cvar_set_value(kept, text);
}

void game_actor_u::draw(r_draw_context_t& view)
{
    const uint32_t mode = camera_mode();
    // A body whose numbers went bad is left out of the frame.
    const bool truck_seen = truck && placement_drawable(truck->get_placement(), view.camera_position);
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

void game_actor_u::draw_in_mirror(r_draw_context_t& view)
{
    if (trailer && placement_drawable(trailer->get_placement(), view.camera_position))
        trailer->update_models(view, true);
    if (truck && placement_drawable(truck->get_placement(), view.camera_position))
        physics_vehicle_actor_u::draw_in_mirror(view);
}

}  // namespace zarel
