// The game's traffic: the vehicle records of a drive and what the traffic
// manager leaves to the game, configured from the location.
//
// For now a vehicle takes its definition's cruise speed and nothing else:
// its models, cargo, trailer, scene light and the player's own record come
// with the game's traffic vehicles.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/traffic/core_traffic.h"

namespace zarel {

class location_u;

// The game's vehicle answers from its curve rather than from its body.
class traffic_vehicle_t : public core_traffic_vehicle_t {
public:
    vec3_t get_direction() const override { return direction; }
    float get_speed() const override { return speed; }
};

class traffic_u : public core_traffic_u {
    ZL_UNIT_CLASS(traffic_u, core_traffic_u)

    // The location's traffic settings (none: the defaults, and the most
    // vehicles), then the manager's init. A vehicle count the table cannot
    // hold is cut to it, logged.
    void configure(const location_u* location);
    void init(uint32_t count) override;
    void update(float dt) override;
    void generate_trailer(core_traffic_vehicle_t& vehicle, bool physical) override;
    // The vehicle's definition: the slot's car of the traffic car storage.
    void choose_model_instance(core_traffic_vehicle_t& vehicle, bool outer_lane) override;
    void create_model_instance(core_traffic_vehicle_t& vehicle) override;
    void update_scene_light(core_traffic_vehicle_t& vehicle) override;
    // An index at or past the record count is a broken contract.
    core_traffic_vehicle_t& get_vehicle(uint32_t index) override;
    void update_actor_traffic_vehicle() override;
    // The shapes of the drive's truck: chassis, cabin and wheels.
    bool is_player_truck_shape(const physics_shape_t& shape) const override;

    std::vector<traffic_vehicle_t> vehicles;
};

}  // namespace zarel
