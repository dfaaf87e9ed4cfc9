#include "gamesup/traffic/core_traffic_vehicle.h"

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/vehicle/vehicle_data.h"

namespace zarel {

void core_traffic_vehicle_t::reset()
{
    const uint32_t index = slot_index;
    core_traffic_vehicle_t::operator=(core_traffic_vehicle_t());
    slot_index = index;
}

// The drive step, the speed towards the target, the lights, the wheels, the
// wreck and the locators come with the vehicles' driving, crashes and looks:
// until then a vehicle drives on at the speed it has.
void core_traffic_vehicle_t::drive_step(core_traffic_u&, float) {}

void core_traffic_vehicle_t::integrate_speed(float) {}

void core_traffic_vehicle_t::update_lights(core_traffic_u&, float) {}

void core_traffic_vehicle_t::update_wheel_angle(float) {}

void core_traffic_vehicle_t::update_detail_level(float) {}

void core_traffic_vehicle_t::settle_crashed_body() {}

void core_traffic_vehicle_t::find_wheel_locators() {}

}  // namespace zarel
