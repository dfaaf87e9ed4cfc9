#include "game/actors/game_traffic.h"

#include <algorithm>

#include "game/actors/game_actor.h"
#include "game/management/game_ctrl.h"
#include "game/world/location.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "system/log.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(traffic_u, "traffic")

namespace {

constexpr float km_h = 1.0f / 3.6f;
constexpr float model_delay_seconds = 0.11f;

}  // namespace

void traffic_u::configure(const location_u* location)
{
    uint32_t count = max_vehicles;
    if (location) {
        settings.highway_speed_min = location->ai_highway_speed_min * km_h;
        settings.highway_speed_max = location->ai_highway_speed_max * km_h;
        settings.regular_speed_min = location->ai_regular_speed_min * km_h;
        settings.regular_speed_max = location->ai_regular_speed_max * km_h;
        settings.city_speed_min = location->ai_city_speed_min * km_h;
        settings.city_speed_max = location->ai_city_speed_max * km_h;
        settings.trailer_spawn_spacing = location->min_spawn_trailer_distance;
        settings.car_spawn_gap = location->min_spawn_car_gap_distance;
        spawn_min_actor_sq = location->min_spawn_actor_distance * location->min_spawn_actor_distance;
        spawn_min_view_sq = location->min_spawn_distance_vehicle * location->min_spawn_distance_vehicle;
        settings.daylight_start = location->daylight_start;
        settings.daylight_end = location->daylight_stop;
        // The records and the model pool end at 100, the player's among them.
        const uint32_t wanted = location->ai_vehicle_count;
        if (wanted != location_u::traffic_default_count && wanted >= max_vehicles) {
            log_error("[traffic_u] The location's ai_vehicle_count %u is more than the %u AI vehicles the traffic holds: "
                      "it drives %u.",
                      wanted, max_vehicles - 1, max_vehicles - 1);
        } else if (wanted != location_u::traffic_default_count) {
            count = wanted + 1;
        }
    }
    init(count);
}

void traffic_u::init(uint32_t count)
{
    vehicles.resize(std::max(count, 1u));
    core_traffic_u::init(count);
    enabled = true;
}

void traffic_u::update(float dt)
{
    update_actor_vehicle();
    core_traffic_u::update(dt);
}

void traffic_u::generate_trailer(core_traffic_vehicle_t&, bool) {}

void traffic_u::choose_model_instance(core_traffic_vehicle_t& vehicle, bool)
{
    const core_ctrl_u* owner = controller;
    const vehicle_storage_u* cars = owner ? owner->traffic_car_storage.get() : nullptr;
    const uint32_t slot = vehicle.slot_index;
    const uint32_t data_index = pool_data_index(slot);
    core_vehicle_data_u* data =
        cars && data_index < cars->vehicles.count() ? cars->vehicles.at(data_index) : nullptr;
    if (data && unit_class_is_kind_of(data, &traffic_vehicle_data_u::descriptor)) {
        auto* traffic_data = static_cast<traffic_vehicle_data_u*>(data);
        vehicle.vehicle_data.assign(traffic_data);
        vehicle.cruise_speed = traffic_data->speed;
    }
    vehicle.model_delay = model_delay_seconds;
    vehicle.find_wheel_locators();
}

void traffic_u::create_model_instance(core_traffic_vehicle_t& vehicle) { vehicle.has_model = 1; }

void traffic_u::update_scene_light(core_traffic_vehicle_t&) {}

core_traffic_vehicle_t& traffic_u::get_vehicle(uint32_t index)
{
    if (index >= vehicles.size())
        ZL_FATAL("Index outside array boundaries.");
    return vehicles[index];
}


bool traffic_u::is_player_truck_shape(const physics_shape_t& shape) const
{
    const game_ctrl_u* drive =
        controller && unit_class_is_kind_of(controller, &game_ctrl_u::descriptor) ? static_cast<game_ctrl_u*>(controller)
                                                                                  : nullptr;
    const physics_vehicle_u* truck = drive && drive->actor ? drive->actor->truck.get() : nullptr;
    const physics_actor_t* body = shape.actor();
    if (!truck || !body)
        return false;
    if (body == truck->chassis_body.get() || body == truck->cabin_body.get())
        return true;
    for (const std::unique_ptr<physics_actor_dynamic_t>& wheel : truck->wheel_bodies)
        if (body == wheel.get())
            return true;
    return false;
}

}  // namespace zarel
