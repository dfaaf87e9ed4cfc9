#include "game/actors/parked_car.h"

#include "game/management/game_ctrl.h"
#include "game/management/scene_light.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/traffic/car_colors.h"
#include "gamesup/traffic/traffic_random.h"
#include "gamesup/vehicle/physics_trailer.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(parked_car_u, "parked_car")

namespace {

// A trailer stands this far behind and above the vehicle's placement
// before it is hung on the hook.
constexpr vec3_t trailer_offset{0.0f, 1.0f, 10.0f};
// The collision asked for around a physical vehicle still settling.
constexpr vec3_t settle_collision_extents{10.0f, 10.0f, 10.0f};

}  // namespace

parked_car_u::parked_car_u() : vehicle(std::make_unique<parked_vehicle_t>()) {}

parked_car_u::~parked_car_u() = default;

void parked_car_u::destroy_attributes()
{
    release_vehicle();
    node.detach();
    destroy_unit_table(&descriptor, this);
    core_parked_car_u::destroy_attributes();
}

unit_base_t* parked_car_u::clone() const { return clone_unit_of_class(&descriptor, this); }

float parked_car_u::placement_chance(bool truck, bool day, int32_t detail_vegetation)
{
    float chance = truck == day ? 0.85f : 0.4f;
    if (detail_vegetation == 0)
        chance *= 0.5f;
    else if (detail_vegetation == 1)
        chance *= 0.8f;
    return chance;
}

bool parked_car_u::has_vehicle() const { return vehicle && vehicle->model; }

void parked_car_u::release_vehicle()
{
    if (vehicle) {
        vehicle->reset();
        vehicle->vehicle_data.reset();
    }
    controller = nullptr;
}

void parked_car_u::setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map)
{
    placement_t raised = placement;
    raised.position.y += locator_lift;
    attach_hookup_node(node, owner, raised);
    update_hookup(map);
}

void parked_car_u::update_hookup(const hookup_map_t& map)
{
    release_vehicle();
    auto* owner = dynamic_cast<core_ctrl_u*>(find_hookup_controller(map));
    // The editor and the menu show the locator empty.
    if (!owner || !unit_class_is_kind_of(owner, &game_ctrl_u::descriptor))
        return;
    auto& drive = static_cast<game_ctrl_u&>(*owner);
    if (!drive.traffic)
        return;
    if (!always_visible &&
        !(rand_unit_float() < placement_chance(truck_model, !drive.night, drive.get_detail_vegetation())))
        return;
    const placement_t at = hookup_world_placement(node);
    if (vec3_length(drive.get_player_position() - at.position) < actor_min_distance)
        return;
    build_vehicle(drive, at);
}

bool parked_car_u::build_vehicle(game_ctrl_u& drive, const placement_t& at)
{
    traffic_u& traffic = *drive.traffic.get();
    const vehicle_storage_u* storage =
        truck_model ? drive.traffic_truck_storage.get() : drive.traffic_car_storage.get();
    const uint32_t count = storage ? storage->vehicles.count() : 0;
    // A location without such vehicles leaves the place empty rather than
    // draw outside the storage.
    if (count == 0) {
        log_warning("[parked_car] The location has no traffic %s: nothing is parked here.",
                    truck_model ? "trucks" : "cars");
        return false;
    }
    core_vehicle_data_u* data = storage->vehicles.at(traffic_random_index(*traffic.rng, count));
    if (!data || !unit_class_is_kind_of(data, &traffic_vehicle_data_u::descriptor))
        return false;
    const uint32_t color = car_colors_u::draw_index(traffic.car_colors.get(), *traffic.rng);

    parked_vehicle_t& record = *vehicle;
    record.traffic = &traffic;
    record.vehicle_data.assign(static_cast<traffic_vehicle_data_u*>(data));
    if (!low_poly_only)
        record.find_wheel_locators();
    traffic.set_up_vehicle(record, color, !low_poly_only);
    if (!record.model) {
        release_vehicle();
        return false;
    }
    controller = &drive;
    record.position = record.physics_position = at.position;
    record.rotation = record.physics_rotation = at.orientation;
    record.direction = quat_rotate_vector(at.orientation, {0.0f, 0.0f, -1.0f});
    record.speed = 0.0f;
    record.detail = 3;
    record.remove = 0;
    if (low_poly_only)
        return true;

    // A standing body on its wheels, under gravity, settling onto the map.
    traffic.create_vehicle_body(record, false);
    physics_actor_dynamic_t* body = record.body.get();
    if (!body)
        return true;
    physics_set_world_placement(
        placement_t{at.position + quat_rotate_vector(at.orientation, {0.0f, core_traffic_u::body_height, 0.0f}),
                    at.orientation},
        body);
    body->set_sleeping(false);
    traffic.create_crash_physics(record);
    const traffic_vehicle_data_u* definition = record.vehicle_data.get();
    if (definition->attachable && !no_trailer) {
        traffic.generate_trailer(record, false);
        if (physics_trailer_u* trailer = record.trailer_body.get(); trailer && trailer->is_live()) {
            trailer->set_placement(
                placement_t{at.position + quat_rotate_vector(at.orientation, trailer_offset), at.orientation});
            trailer->connect(body, at.position + quat_rotate_vector(at.orientation, record.hitch_offset));
        }
    }
    return true;
}

void parked_car_u::handler()
{
    if (low_poly_only || !has_vehicle() || !vehicle->body)
        return;
    if (!vehicle->settle_crashed_body() && controller)
        controller->queue_collision_area(vehicle->body->placement().position, settle_collision_extents);
}

void parked_car_u::draw(r_draw_context_t& view)
{
    if (!has_vehicle() || !controller || !controller->traffic)
        return;
    parked_vehicle_t& record = *vehicle;
    placement_t at{record.physics_position, record.physics_rotation};
    if (record.body) {
        // The body rides body_height above the point the models stand on.
        at = record.body->placement();
        at.position = at.position - quat_rotate_vector(at.orientation, {0.0f, core_traffic_u::body_height, 0.0f});
    }
    // The view's origin stands at its eye.
    const float distance_sq = vec3_t::length_squared(position_relative_to_origin(at.position, view.view_origin));
    if (distance_sq > draw_distance_sq)
        return;
    controller->traffic->draw_parked_vehicle(view, record, at, low_poly_only || distance_sq > near_distance_sq);
}

void parked_car_u::set_light_mode(bool day)
{
    pp_scene_light_u* light = vehicle ? vehicle->scene_light_packet.get() : nullptr;
    if (!light)
        return;
    light->light_intensity = day ? 1.0f : 1.5f;
    light->specular_factor = day ? 1.0f : 0.6666667f;
    pp_scene_light_u::follow_master(light);
}

}  // namespace zarel
