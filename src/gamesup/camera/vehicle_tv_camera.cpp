/*
 * Watches the truck from a fixed spot, which is chosen from the item the truck stands on and kept
 * until the truck is more than max_distance away. Each call then sets the height from the
 * distance, aims at the truck and adds the shake. If no spot can be found, the old one stays in
 * use and the next call tries again.
 */
#include "gamesup/camera/vehicle_tv_camera.h"

#include <algorithm>
#include <cmath>

#include "gamesup/camera/vehicle_mounted_cameras.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_tv_camera_u, "vehicle_tv_camera",
    ZL_ATTR(max_distance),
    ZL_ATTR(prefab_uplift),
    ZL_ATTR(road_uplift))

float tv_camera_height(float distance) { return std::max(std::log(distance * distance / 30.0f), -0.9f); }

bool vehicle_tv_camera_u::is_usable() const { return sky_camera_usable(vehicle.get()); }

void vehicle_tv_camera_u::place(float dt)
{
    const vehicle_shared_u* target = vehicle.get();
    if (!target)
        return;
    const vec3_t truck = target->get_placement().position;
    if (!spot_chosen || vec3_length(truck - spot) > max_distance) {
        const kdop_item_u* item = target->get_ground_item();
        if (item && item->is_live() && item->get_type() == KIT_road) {
            // A third of the way along on one side, two thirds on the other;
            // the nearer one.
            const auto* road = static_cast<const core_road_item_u*>(item);
            const vec3_t first = road->roadside_placement(0.33f, false).position;
            const vec3_t second = road->roadside_placement(0.66f, true).position;
            // The chosen spot may itself lie beyond max_distance; the choice is then simply made
            // again on the next call.
            spot = (vec3_length(first - truck) <= vec3_length(second - truck) ? first : second) + road_uplift;
            spot_chosen = true;
        } else if (item && item->is_live()) {
            // Items other than roads have no roadside to stand on, so their first node serves as
            // the spot.
            if (const node_item_u* node = item->get_node(0)) {
                spot = node->position_metres() + prefab_uplift;
                spot_chosen = true;
            }
        }
    }
    const float distance = vec3_length(truck - spot);
    // The height is ln(d * d / 30): about 3.4 at a distance of 30 and 5.8 at 100. Below roughly
    // 3.5 the floor of -0.9 takes over, which also covers a distance of zero, where the logarithm
    // is minus infinity.
    place_at(spot + vec3_t{0.0f, tv_camera_height(distance), 0.0f});
    // Measured after the camera is placed, so that the aim allows for the added height.
    const vec3_t look = truck - world_position;
    const vec3_t angles = direction_to_euler_degrees(look);
    orientation = quat_from_euler_degrees({angles.x, angles.y, 0.0f});
    update_hand_shake(dt);
    add_shake();
}

}  // namespace zarel
