// The menu's parked truck: the location's truck with its cargo at the mission
// point the location names, its trailers coupled at the hook, settled on the
// ground by a second and a half of physics, with its shadow under it. What
// the location leaves out or names wrongly leaves the truck (or its
// trailers) out, with a line that says which.
#include <cmath>
#include <string>

#include "game/actors/game_vehicles.h"
#include "game/actors/vehicle.h"
#include "game/management/game_state.h"
#include "game/management/menu_ctrl.h"
#include "game/projected_texture.h"
#include "game/world/cargo_data.h"
#include "game/world/location.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

constexpr const char* shadow_material = "/material/decal/proj_shadow.mat";
constexpr float settle_step = 1.0f / 60.0f;
// A trailer coupled where it stands is lifted this much clear of the road,
// so that its wheels settle onto it.
constexpr float trailer_lift = 0.05f;

template <typename T>
T* find_live(const char* name)
{
    auto* found = name && *name ? dynamic_cast<T*>(find_unit_by_name(name)) : nullptr;
    return found && found->is_live() ? found : nullptr;
}

// Node 0 of the linked item: its position, turned by its direction.
bool linked_placement(const char* name, placement_t& out)
{
    const auto* link = find_live<kdop_link_u>(kdop_link_u::link_name(name).c_str());
    const kdop_item_u* item = link ? link->item.get() : nullptr;
    const node_item_u* node = item && item->get_node_count() > 0 ? item->get_node(0) : nullptr;
    if (!node)
        return false;
    out = placement_from_node_position(node->position);
    vec3_t angles = direction_to_euler_degrees(node->direction);
    angles.z = 0.0f;
    out.orientation = quat_from_euler_degrees(angles);
    return true;
}

// Where a trailer stands with its hook on the towing vehicle's rear hook
// (thook, in the tower's frame), lifted clear of the road.
placement_t placement_behind(const placement_t& tower, const vec3_t& thook, const game_trailer_actor_u& trailer)
{
    const trailer_vehicle_data_u* data = trailer.trailer_definition.get();
    placement_t behind = tower;
    behind.position =
        tower.position + quat_rotate_vector(tower.orientation, vec3_t{0.0f, 0.0f, thook.z - (data ? data->hook_position.z : 0.0f)});
    behind.position.y += trailer_lift;
    return behind;
}

}  // namespace

void menu_ctrl_u::setup_menu_truck(location_u& location)
{
    destroy_menu_truck();
    char placement_name[token_t::text_capacity];
    if (!token_t::to_string(location.menu_truck_placement, placement_name) || !placement_name[0])
        return;
    string_dyn_t location_name;
    location.get_name(location_name);
    const char* owner = location_name.c_str();
    placement_t at;
    if (!linked_placement(placement_name, at)) {
        log_error("The location '%s' parks its menu truck at '%s', which the map has no item linked for; the menu "
                  "shows no truck.",
                  owner, placement_name);
        return;
    }
    auto* definition = find_live<driveable_vehicle_data_u>(location.menu_truck_truck.c_str());
    if (!definition) {
        log_error("The location '%s' names the menu truck '%s', which is no truck definition; the menu shows no "
                  "truck.",
                  owner, location.menu_truck_truck.c_str());
        return;
    }
    if (!physics_scene) {
        log_error("The menu has no physics world for its truck.");
        return;
    }
    const cargo_data_u* cargo = find_live<cargo_data_u>(location.menu_truck_cargo.c_str());
    if (!cargo && location.menu_truck_cargo.c_str()[0])
        log_error("The location '%s' names the menu cargo '%s', which is no cargo; the menu truck stands alone.",
                  owner, location.menu_truck_cargo.c_str());

    owner_ptr_ret_t<vehicle_u> made_vehicle = create_default_unit<vehicle_u>();
    truck.adopt(made_vehicle);
    if (!truck)
        return;
    setup_vehicle_from_defaults(*truck.get(), definition);
    if (cargo && cargo->truck_cargo && cargo->truck_cargo->is_live())
        truck->cargo.assign(cargo->truck_cargo.get());

    owner_ptr_ret_t<game_physics_vehicle_u> made_body = create_default_unit<game_physics_vehicle_u>();
    truck_body.adopt(made_body);
    if (!truck_body || !truck_body->init(physics_scene.get(), truck.get(), this)) {
        log_error("The menu truck '%s' could not be built; the menu shows no truck.",
                  location.menu_truck_truck.c_str());
        destroy_menu_truck();
        return;
    }
    truck_body->set_placement(at);
    build_collision_around(at.position, truck_collision_extents, false);
    truck_body->place_on_ground();
    at = truck_body->get_placement();
    const vec3_t hook = at.position + quat_rotate_vector(at.orientation, definition->thook_position);

    for (uint32_t i = 0; cargo && i < cargo->items.count(); ++i) {
        const cargo_trailer_item_u* item = cargo->items.at(i);
        if (!item || !item->trailer) {
            log_error("The menu cargo '%s' has a trailer item without a trailer; it is left out.",
                      location.menu_truck_cargo.c_str());
            continue;
        }
        owner_ptr_t<vehicle_u> trailer;
        owner_ptr_ret_t<vehicle_u> made_trailer = create_default_unit<vehicle_u>();
        trailer.adopt(made_trailer);
        if (!trailer)
            continue;
        trailer->look = item->trailer_look;
        trailer->variant = item->trailer_variant;
        trailer->permanent_vehicle_data.assign(item->trailer.get());
        trailer->cargo.assign(const_cast<cargo_trailer_item_u*>(item));
        owner_ptr_t<unit_base_t> held = std::move(trailer);
        trailers.append_move(trailers.count() - 1, std::move(held));
    }

    if (trailers.count() == 1) {
        owner_ptr_ret_t<game_trailer_actor_u> made = create_default_unit<game_trailer_actor_u>();
        trailer_actor.adopt(made);
        if (trailer_actor && !trailer_actor->init(physics_scene.get(), trailers.at(0), this))
            trailer_actor.reset();
    } else if (trailers.count() > 1) {
        owner_ptr_ret_t<trailer_train_actor_u> made = create_default_unit<trailer_train_actor_u>();
        trailer_train_actor_u* train = made.get();
        if (train && train->init_train(physics_scene.get(), trailers, this))
            trailer_actor.adopt(made);
    }
    if (trailers.count() > 0 && !trailer_actor)
        log_error("The menu cargo '%s' has trailers that could not be built; the menu truck stands alone.",
                  location.menu_truck_cargo.c_str());
    if (trailer_actor) {
        // Each trailer stands behind the hook it hangs on before it is
        // coupled: put where the truck stands, the coupling would pull it out
        // of the cab.
        const placement_t behind = placement_behind(at, definition->thook_position, *trailer_actor.get());
        if (auto* train = dynamic_cast<trailer_train_actor_u*>(trailer_actor.get())) {
            placement_t before = behind;
            const trailer_vehicle_data_u* before_data = train->trailer_definition.get();
            for (uint32_t i = 0; i < train->further.count(); ++i) {
                game_trailer_actor_u* next = train->further.at(i);
                const placement_t placed =
                    placement_behind(before, before_data ? before_data->thook_position : vec3_t{}, *next);
                next->set_placement(placed);
                before = placed;
                before_data = next->trailer_definition.get();
            }
        }
        // A train hangs its further trailers on as it is placed.
        trailer_actor->set_placement(behind);
        trailer_actor->connect(truck_body->chassis_body.get(), hook);
        truck_body->set_collision_ghost(true);
        trailer_actor->rest_on(truck_body.get());
    }

    if (physics_server)
        for (uint32_t i = 0; i < truck_settle_steps; ++i)
            physics_server->step(settle_step);

    const vec3_t low = truck_body->box_min + truck_body->centre_of_mass_offset;
    const vec3_t high = truck_body->box_max + truck_body->centre_of_mass_offset;
    const vec3_t size = high - low;
    // A truck without collision shapes has no box to cast a shadow from.
    if (!(size.x > 0.0f) || !(size.z > 0.0f) || !std::isfinite(size.x) || !std::isfinite(size.z)) {
        log_error("The menu truck '%s' has no box; it casts no shadow.", location.menu_truck_truck.c_str());
        return;
    }
    owner_ptr_ret_t<projected_texture_u> cast = create_projected_texture(
        shadow_material, "", vec3_t{(high.x - low.x) * 0.5f, 3.0f, (high.z - low.z) * 0.5f},
        vec3_t{0.0f, -2.0f, (high.z + low.z) * 0.5f});
    shadow.adopt(cast);
}

}  // namespace zarel
