#include "traffic_ring.h"

#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/road_defs.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

std::vector<core_road_item_u*> build_traffic_ring(core_ctrl_u& controller, road_look_u* look, uint32_t road_count,
                                                  float ring_length)
{
    const float radius = ring_length / (2.0f * 3.14159265f);
    std::vector<node_item_u*> nodes;
    for (uint32_t i = 0; i < road_count; ++i) {
        const float angle = 2.0f * 3.14159265f * float(i) / float(road_count);
        const int32_t at[3] = {metres_to_fixed(radius * std::cos(angle)), 0, metres_to_fixed(radius * std::sin(angle))};
        nodes.push_back(controller.append_node(at));
    }
    std::vector<core_road_item_u*> roads;
    for (uint32_t i = 0; i < road_count; ++i) {
        owner_ptr_ret_t<core_road_item_u> road_made = create_default_unit<core_road_item_u>();
        core_road_item_u* road = controller.append_item(road_made);
        road->attach_nodes(nodes[i], nodes[(i + 1) % road_count]);
        road->look.assign(look);
        road->chain_id = 0;
        road->length = vec3_t::length(nodes[(i + 1) % road_count]->position_metres() - nodes[i]->position_metres());
        roads.push_back(road);
    }
    for (uint32_t i = 0; i < road_count; ++i) {
        const float angle = 2.0f * 3.14159265f * float(i) / float(road_count);
        nodes[i]->direction = {-std::sin(angle), 0.0f, std::cos(angle)};
    }
    return roads;
}

}  // namespace zarel
