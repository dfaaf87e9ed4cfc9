// The road's traffic hooks. A vehicle on a road drives a cubic curve between
// the road's nodes (run backwards on the lanes against the road's
// direction), beside it at its lane's offset and height; at the curve's end
// it is handed to the road or prefab ahead with the rest of its time step;
// a lane change is a temporary curve from where the vehicle is to the new
// lane some way ahead.
#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/traffic_handover.h"
#include "gamesup/traffic/core_traffic.h"
#include "system/log.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

constexpr vec3_t world_up{0.0f, 1.0f, 0.0f};
// A lane change aims this far ahead at least, and three seconds of its
// speed at most.
constexpr float lane_change_reach = 30.0f;
constexpr float lane_change_seconds = 3.0f;

core_prefab_item_u* as_prefab(kdop_item_u* item)
{
    return item && item->get_type() == KIT_prefab ? dynamic_cast<core_prefab_item_u*>(item) : nullptr;
}

core_road_item_u* road_of(kdop_item_u* item)
{
    return item && item->get_type() == KIT_road ? dynamic_cast<core_road_item_u*>(item) : nullptr;
}

void release_traffic_light(core_traffic_vehicle_t& vehicle)
{
    vehicle.traffic_light_index = -1;
    vehicle.traffic_light.reset();
}

void clear_indicators(core_traffic_vehicle_t& vehicle) { vehicle.indicators[0] = vehicle.indicators[1] = 0; }

}  // namespace

float core_road_item_u::lane_offset(int32_t lane) const
{
    const float half = lane_width * 0.5f;
    if (!one_way())
        return road_offset() + std::fabs(float(lane)) * lane_width - half;
    const int32_t n = lane_count();
    const int32_t k = n / 2 + n % 2;
    return road_offset() + float(int64_t(lane) - k) * lane_width - half;
}

core_road_item_u* core_road_item_u::previous_road() const
{
    const node_item_u* start = start_node();
    return start ? road_of(start->backward_item.get()) : nullptr;
}

kdop_item_u* core_road_item_u::item_ahead(const core_traffic_vehicle_t& vehicle) const
{
    const node_item_u* next = vehicle.next_node.get();
    if (!next)
        return nullptr;
    return vehicle.lane > 0 ? next->forward_item.get() : next->backward_item.get();
}

kdop_item_u* core_road_item_u::item_behind(const core_traffic_vehicle_t& vehicle) const
{
    const node_item_u* previous = vehicle.previous_node.get();
    if (!previous)
        return nullptr;
    return vehicle.lane >= 0 ? previous->backward_item.get() : previous->forward_item.get();
}

void core_road_item_u::ai_precache_vehicle(core_traffic_vehicle_t* vehicle)
{
    // A connecting curve handed over past its end: the vehicle is back on
    // the lanes.
    if (vehicle->mode == core_traffic_vehicle_t::mode_recovering)
        vehicle->mode = core_traffic_vehicle_t::mode_driving;
    if (vehicle->wait_state == 2) {
        vehicle->resume();
        vehicle->wait_state = 0;
    }
    node_item_u* start = start_node();
    node_item_u* end = end_node();
    if (!start || !end) {
        vehicle->remove = 1;
        return;
    }
    const float h = length * (1.0f / 3.0f);
    if (vehicle->lane > 0) {
        vehicle->curve_start = start->position_metres();
        vehicle->curve_end = end->position_metres();
        vehicle->curve_start_handle = start->direction * h;
        vehicle->curve_end_handle = end->direction * h;
        vehicle->previous_node.assign(start);
        vehicle->next_node.assign(end);
    } else {
        vehicle->curve_start = end->position_metres();
        vehicle->curve_end = start->position_metres();
        vehicle->curve_start_handle = -end->direction * h;
        vehicle->curve_end_handle = -start->direction * h;
        vehicle->previous_node.assign(end);
        vehicle->next_node.assign(start);
    }
    vehicle->curve_length = length;
    const core_ctrl_u* owner = controller();
    const core_traffic_u* traffic = owner ? owner->get_traffic() : nullptr;
    if (!traffic || !traffic->is_player_slot(vehicle->slot_index)) {
        vehicle->update_cruise_speed();
        if (!vehicle->lane_change_active)
            clear_indicators(*vehicle);
    }
    release_traffic_light(*vehicle);
    if (core_prefab_item_u* prefab = as_prefab(item_ahead(*vehicle))) {
        ai_update_next_curves(vehicle);
        prefab->plan_route(*vehicle);
    } else {
        std::fill(std::begin(vehicle->route), std::end(vehicle->route), uint8_t(0));
    }
}

// Forward lanes blend from the previous road's offset and height into this
// road's; the lanes against the road's direction blend the other way, on
// the other side.
void core_road_item_u::ai_fill_vehicle_offsets(core_traffic_vehicle_t* vehicle)
{
    const bool left_hand = item_flags & ROAD_left_hand_traffic;
    const bool forward = vehicle->lane > 0;
    const road_side_t& driven = forward == left_hand ? left : right;
    core_traffic_u::curve_t& offsets = vehicle->offsets;
    if (const core_road_item_u* previous = previous_road()) {
        const road_side_t& previous_driven = forward == left_hand ? previous->left : previous->right;
        if (forward) {
            offsets.base = previous->road_offset();
            offsets.rate = road_offset() - offsets.base;
            offsets.percent_base = float(previous_driven.road_height_offset);
            offsets.percent_rate = float(int64_t(driven.road_height_offset) - previous_driven.road_height_offset);
        } else {
            offsets.base = road_offset();
            offsets.rate = previous->road_offset() - offsets.base;
            offsets.percent_base = float(driven.road_height_offset);
            offsets.percent_rate = float(int64_t(previous_driven.road_height_offset) - driven.road_height_offset);
        }
    } else {
        offsets.base = road_offset();
        offsets.rate = 0.0f;
        offsets.percent_base = float(driven.road_height_offset);
        offsets.percent_rate = 0.0f;
    }
    offsets.base += lane_offset(vehicle->lane) - road_offset();
}

void core_road_item_u::ai_advance_vehicle(core_traffic_vehicle_t* vehicle, float dt)
{
    const handover_scope_t scope(*vehicle);
    vehicle->distance += vehicle->speed * dt;
    vehicle->t = curve_share(vehicle->distance, vehicle->curve_length);
    if (vehicle->t > 1.0f)
        hand_over(*vehicle, std::fabs((vehicle->distance - vehicle->curve_length) / vehicle->speed));
    else
        place_on_curve(*vehicle);
}

// The rest of the step goes to what follows the curve. A rest that is not a
// finite time (a vehicle standing past its curve's end), or hand-overs past
// the bound, stop the vehicle at the end of its curve instead.
void core_road_item_u::hand_over(core_traffic_vehicle_t& vehicle, float remaining)
{
    if (!handover_may_go_on(vehicle, remaining)) {
        vehicle.distance = vehicle.curve_length;
        vehicle.t = 1.0f;
        vehicle.remove = 1;
        return;
    }
    if (vehicle.lane_change_active) {
        vehicle.distance = vehicle.saved_distance;
        vehicle.lane_change_active = 0;
        ai_fill_vehicle_offsets(&vehicle);
        ai_precache_vehicle(&vehicle);
        ai_advance_vehicle(&vehicle, remaining);
        clear_indicators(vehicle);
        return;
    }
    kdop_item_u* ahead = item_ahead(vehicle);
    if (!vehicle.next_node.get() || !ahead) {
        vehicle.remove = 1;
        return;
    }
    if (core_prefab_item_u* prefab = as_prefab(ahead)) {
        const int32_t curve = prefab->get_segment() ? prefab->entry_curve(vehicle) : -1;
        if (curve < 0) {
            vehicle.remove = 1;
            return;
        }
        const core_ctrl_u* owner = controller();
        if (core_traffic_u* traffic = owner ? owner->get_traffic() : nullptr) {
            traffic->unlink_vehicle_from_item(vehicle);
            traffic->link_vehicle_to_item(vehicle, curve, prefab);
        }
        vehicle.current_item.assign(prefab);
        vehicle.lane = curve;
        vehicle.distance = 0.0f;
        prefab->ai_fill_vehicle_offsets(&vehicle);
        prefab->ai_precache_vehicle(&vehicle);
        prefab->ai_announce_vehicle(&vehicle);
        prefab->ai_advance_vehicle(&vehicle, remaining);
        return;
    }
    core_road_item_u* road = road_of(ahead);
    if (!road) {
        vehicle.remove = 1;
        return;
    }
    const int64_t lane = std::llabs(int64_t(vehicle.lane));
    if (lane > road->lane_count()) {
        log_error("Inconsistent lanes - %u on %u road !", uint32_t(lane), uint32_t(road->lane_count()));
        vehicle.remove = 1;
        return;
    }
    // A road's chain spans its items; a road of another id (a map that
    // does not join its roads under one id) has chains of its own.
    const core_road_item_u* left = road_of(vehicle.current_item.get());
    const core_ctrl_u* owner = controller();
    core_traffic_u* traffic = owner ? owner->get_traffic() : nullptr;
    if (traffic && left && left->chain_id != road->chain_id) {
        const int32_t kept = vehicle.lane;
        traffic->unlink_vehicle_from_item(vehicle);
        traffic->append_vehicle_to_lane(vehicle, road, kept);
    }
    vehicle.current_item.assign(road);
    vehicle.distance = 0.0f;
    road->ai_fill_vehicle_offsets(&vehicle);
    road->ai_precache_vehicle(&vehicle);
    road->ai_announce_vehicle(&vehicle);
    road->ai_advance_vehicle(&vehicle, remaining);
}

void core_road_item_u::place_on_curve(core_traffic_vehicle_t& vehicle)
{
    vec3_t point, tangent;
    bezier_point_and_tangent(vehicle.curve_start, vehicle.curve_start_handle, vehicle.curve_end,
                             vehicle.curve_end_handle, vehicle.t, point, tangent);
    vehicle.direction = tangent;
    const vec3_t side = vec3_t::cross(tangent, world_up) * curve_value_at(vehicle.offsets, vehicle.t);
    if (item_flags & ROAD_left_hand_traffic)
        point = point - side;
    else
        point += side;
    point.y += curve_percent_at(vehicle.offsets, vehicle.t);
    if (vehicle.offsets.percent_rate != 0.0f) {
        // The height changing along the curve tilts the vehicle with it.
        vec3_t slope{0.0f, vehicle.offsets.percent_rate * 0.01f, vehicle.curve_length};
        vec3_t::normalize(slope);
        tangent.y += slope.y;
    }
    vehicle.position = point;
    vehicle.rotation = quat_from_euler_degrees(direction_to_euler_degrees(tangent));
    if (core_prefab_item_u* prefab = as_prefab(item_ahead(vehicle))) {
        prefab->ai_announce_vehicle(&vehicle);
        vehicle.must_wait = prefab->wait_test(vehicle) ? 1 : 0;
    }
}

void core_road_item_u::ai_update_next_curves(core_traffic_vehicle_t* vehicle)
{
    for (std::vector<driveable_item_t>& ahead : vehicle->items_ahead)
        ahead.clear();
    core_prefab_item_u* prefab = as_prefab(item_ahead(*vehicle));
    if (!prefab)
        return;
    const int32_t curve = prefab->entry_curve(*vehicle);
    if (curve < 0)
        return;
    driveable_item_t entry;
    entry.item.assign(prefab);
    entry.value = curve;
    vehicle->items_ahead[0].push_back(entry);
    prefab->collect_items_ahead(*vehicle, curve);
}

// The vehicle is moved to the new lane's position some way ahead, and the
// curve from where it is to there becomes its curve; where the temporary
// curve ends the vehicle goes on along the new lane (hand_over).
void core_road_item_u::ai_change_lane(core_traffic_vehicle_t* vehicle, int32_t lane)
{
    const vec3_t old_position = vehicle->position;
    const quat_t old_rotation = vehicle->rotation;
    const int32_t old_lane = vehicle->lane;
    const vec3_t old_direction = vehicle->direction;

    const float target = std::min(vehicle->distance + std::max(lane_change_seconds * vehicle->speed, lane_change_reach),
                                  vehicle->curve_length);
    vehicle->lane_change_active = 1;
    vehicle->distance = vehicle->saved_distance = target;
    vehicle->lane = lane;
    ai_fill_vehicle_offsets(vehicle);
    ai_precache_vehicle(vehicle);
    ai_announce_vehicle(vehicle);
    ai_advance_vehicle(vehicle, 0.0f);

    const vec3_t new_position = vehicle->position;
    const float d = vec3_t::length(new_position - old_position);
    vehicle->curve_start = old_position;
    vehicle->curve_end = new_position;
    vehicle->curve_start_handle = old_direction * (d / 3.0f);
    vehicle->curve_end_handle = vehicle->direction * (d / 3.0f);
    vehicle->curve_length = d;

    vehicle->position = old_position;
    vehicle->rotation = old_rotation;
    vehicle->lane = old_lane;
    vehicle->distance = 0.0f;
    vehicle->t = 0.0f;
    vehicle->offsets = core_traffic_u::curve_t{};
    release_traffic_light(*vehicle);
}

void core_road_item_u::ai_announce_vehicle(core_traffic_vehicle_t* vehicle)
{
    if (core_prefab_item_u* prefab = as_prefab(item_ahead(*vehicle)))
        prefab->ai_announce_vehicle(vehicle);
}

void core_road_item_u::ai_release_vehicle(core_traffic_vehicle_t* vehicle)
{
    core_prefab_item_u* prefab = as_prefab(item_ahead(*vehicle));
    if (!prefab)
        prefab = as_prefab(item_behind(*vehicle));
    if (prefab)
        prefab->ai_release_vehicle(vehicle);
}

void core_road_item_u::ai_update_blocking(core_traffic_vehicle_t* vehicle)
{
    if (core_prefab_item_u* prefab = as_prefab(item_behind(*vehicle)))
        prefab->ai_update_blocking(vehicle);
}

}  // namespace zarel
