#include "traffic_ring.h"

#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/traffic/core_traffic.h"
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

plain_ring_t make_plain_ring(const std::vector<core_road_item_u*>& roads, core_traffic_u& traffic)
{
    plain_ring_t ring;
    for (core_road_item_u* road : roads) {
        const float h = road->length / 3.0f;
        const vec3_t a = road->start_node()->position_metres();
        const vec3_t b = road->end_node()->position_metres();
        ring.forward.push_back({a, road->start_node()->direction * h, b, road->end_node()->direction * h, road->length});
        ring.backward.push_back({b, -road->end_node()->direction * h, a, -road->start_node()->direction * h, road->length});
    }
    for (uint32_t i = 0; i < traffic.active_count; ++i) {
        const core_traffic_vehicle_t& vehicle = traffic.get_vehicle(traffic.active[i]);
        uint32_t road = 0;
        while (roads[road] != vehicle.current_item.get())
            ++road;
        ring.vehicles.push_back({road, vehicle.lane, vehicle.offsets.base, vehicle.distance, {}, {}});
    }
    return ring;
}

void plain_ring_frame(plain_ring_t& ring, float speed, float dt)
{
    const uint32_t road_count = uint32_t(ring.forward.size());
    for (plain_vehicle_t& v : ring.vehicles) {
        const std::vector<plain_curve_t>& curves = v.lane > 0 ? ring.forward : ring.backward;
        v.distance += speed * dt;
        if (v.distance > curves[v.road].length) {
            v.distance -= curves[v.road].length;
            v.road = v.lane > 0 ? (v.road + 1) % road_count : (v.road + road_count - 1) % road_count;
        }
        const plain_curve_t& c = curves[v.road];
        vec3_t point, tangent;
        bezier_point_and_tangent(c.start, c.start_handle, c.end, c.end_handle, v.distance / c.length, point, tangent);
        v.position = point + vec3_t::cross(tangent, {0.0f, 1.0f, 0.0f}) * v.offset;
        v.direction = tangent;
    }
}

}  // namespace zarel
