#include "gamesup/traffic/core_traffic_vehicle.h"

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_trailer_traffic.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_inst.h"
#include "sound/sound_unit.h"

namespace zarel {

core_traffic_vehicle_t::core_traffic_vehicle_t() = default;
core_traffic_vehicle_t::core_traffic_vehicle_t(core_traffic_vehicle_t&&) noexcept = default;
core_traffic_vehicle_t& core_traffic_vehicle_t::operator=(core_traffic_vehicle_t&&) noexcept = default;
core_traffic_vehicle_t::~core_traffic_vehicle_t()
{
    release_sounds();
    release_body();
}

void core_traffic_vehicle_t::reset()
{
    release_sounds();
    const uint32_t index = slot_index;
    core_traffic_u* manager = traffic;
    release_body();
    core_traffic_vehicle_t::operator=(core_traffic_vehicle_t());
    slot_index = index;
    traffic = manager;
    remove = 1;
}

vec3_t core_traffic_vehicle_t::get_direction() const
{
    return quat_rotate_vector(physics_rotation, {0.0f, 0.0f, -1.0f});
}

}  // namespace zarel
