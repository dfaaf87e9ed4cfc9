// The prefab's traffic curves. Inside a prefab a vehicle drives the
// descriptor's curves, placed with the prefab: it enters by the entry curve
// of its lane at the node it arrives at, goes on curve by curve (the next
// one chosen at random among those that end at an open node), and leaves by
// an exit curve onto the road at that node. Crossing curves of a special
// prefab hold a vehicle back while a vehicle is on the curve it crosses.
#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/traffic_handover.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/world/prefab_desc_file.h"
#include "system/log.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// The type is compared before the cast, so null and items of other kinds give null, and callers
// need a single test.
core_road_item_u* as_road(kdop_item_u* item)
{
    return item && item->get_type() == KIT_road ? dynamic_cast<core_road_item_u*>(item) : nullptr;
}

bool is_on_prefab(const core_traffic_vehicle_t& vehicle)
{
    const kdop_item_u* item = vehicle.current_item.get();
    return item && item->get_type() == KIT_prefab;
}

// Slow and very slow curves cap the vehicle's speed.
void cap_speed_for(core_traffic_vehicle_t& vehicle, uint32_t curve_flags)
{
    // Very slow is tested first, so a curve with both flags gets the lower cap of 10 m/s. A curve
    // with neither leaves the vehicle untouched; an old cap is for the caller to clear.
    if (curve_flags & prefab_curves::flag_very_slow)
        vehicle.speed_cap = core_prefab_item_u::very_slow_cap;
    else if (curve_flags & prefab_curves::flag_slow)
        vehicle.speed_cap = core_prefab_item_u::slow_cap;
    else
        return;
    // The cap can lower the cruise speed but not raise it: on a slow curve 20 becomes 15, while 8
    // stays 8.
    vehicle.cruise_speed = std::min(vehicle.cruise_speed, vehicle.speed_cap);
    vehicle.speed_flags |= core_traffic_vehicle_t::speed_capped;
}

void set_indicators(core_traffic_vehicle_t& vehicle, bool first, bool second)
{
    vehicle.indicators[0] = first ? 1 : 0;
    vehicle.indicators[1] = second ? 1 : 0;
}

// Four zero bytes stand for no route. A planned route cannot look like that, since its first byte
// starts with a count of at least 1 and finish_curve moves that count to the upper four bits
// instead of losing it.
bool has_route(const core_traffic_vehicle_t& vehicle)
{
    return vehicle.route[0] || vehicle.route[1] || vehicle.route[2] || vehicle.route[3];
}

// Squeezes a node index into a route byte. A missing node (-1) and anything too large become 255,
// the same value as no_exit_node.
uint8_t route_node(int64_t index) { return index >= 0 && index < 255 ? uint8_t(index) : 255; }

}  // namespace

core_traffic_u* core_prefab_item_u::traffic() const
{
    const core_ctrl_u* owner = controller();
    return owner ? owner->get_traffic() : nullptr;
}

bool core_prefab_item_u::is_player(const core_traffic_vehicle_t& vehicle) const
{
    const core_traffic_u* system = traffic();
    return system && system->is_player_slot(vehicle.slot_index);
}

// The inverse of descriptor_node, which maps i to (i + origin) mod n. With four nodes and origin
// 1, descriptor node 0 gives (0 + 4 - 1) mod 4 = 3, and map node 3 leads back to 0. The range test
// also keeps n = 0 away from the divisions.
node_item_u* core_prefab_item_u::map_node_of(uint32_t descriptor_node_index) const
{
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    if (descriptor_node_index >= n)
        return nullptr;
    // The origin is reduced by n before it is subtracted; a larger one would make the unsigned sum
    // wrap below zero.
    const uint32_t map_node = (descriptor_node_index + n - origin % n) % n;
    // A descriptor can have more nodes than there are slots; those past the fourth have no map
    // node.
    return map_node < node_slot_count ? nodes[map_node].get() : nullptr;
}

int32_t core_prefab_item_u::node_index_of(const node_item_u* node) const
{
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    // The null test matters because map_node_of answers null for an empty slot, and a null
    // argument would otherwise match it.
    for (uint32_t i = 0; node && i < n; ++i)
        if (map_node_of(i) == node)
            return int32_t(i);
    return -1;
}

uint32_t core_prefab_item_u::open_end_nodes() const
{
    const uint8_t* data = descriptor_data();
    const uint32_t n = data ? prefab_file::node_count(data) : 0;
    uint32_t open = 0;
    // Empty slots count as closed, like flagged nodes: with three nodes of which node 1 is closed
    // the mask is binary 101, that is 5.
    for (uint32_t j = 0; j < n; ++j)
        if (const node_item_u* node = map_node_of(j); node && !(node->flags & closed_node_flag))
            open |= 1u << j;
    return open;
}

// For points only. Directions must be turned without adding the position, as ai_precache_vehicle
// does for the handles.
vec3_t core_prefab_item_u::placed(const float (&point)[3]) const
{
    return placement.position + quat_rotate_vector(placement.orientation, {point[0], point[1], point[2]});
}

uint8_t core_prefab_item_u::lane_class(int32_t lane, const kdop_item_u* road)
{
    // Widened before the absolute value is taken, since the lowest 32-bit number has no positive
    // counterpart. The sign, which gives the driving direction, plays no part in the class.
    const int64_t across = std::llabs(int64_t(lane));
    if (across == 1)
        return 0;
    const auto* on = road && road->get_type() == KIT_road ? dynamic_cast<const core_road_item_u*>(road) : nullptr;
    // On a road with three lanes, lane 3 gives 1 and lane 2 gives 2. On a single-lane road lane 1
    // has already answered 0 above, so the inner lane wins. Without a road the outermost lane
    // cannot be known and the answer is 2.
    return on && across == on->lane_count() ? 1 : 2;
}

int32_t core_prefab_item_u::entry_curve(const core_traffic_vehicle_t& vehicle) const
{
    // The lookup goes by next_node, so it suits a vehicle still on its way to the prefab;
    // ai_precache_vehicle moves next_node on once the vehicle is inside.
    const int32_t node = node_index_of(vehicle.next_node.get());
    return node < 0 ? prefab_file::no_curve : prefab_curves::entry_curve(descriptor_data(), uint32_t(node), vehicle.lane);
}

// Fills out only when it answers true, so a caller must not read it after a refusal.
bool core_prefab_item_u::exit_of(int32_t curve, lane_exit_t& out) const
{
    prefab_curves::exit_slot_t slot;
    if (!prefab_curves::find_exit_slot(descriptor_data(), curve, slot))
        return false;
    node_item_u* node = map_node_of(slot.node);
    if (!node)
        return false;
    // A node joins two items, and the one that is not this prefab is where the curve leads.
    kdop_item_u* beyond = node->forward_item.get() == this ? node->backward_item.get() : node->forward_item.get();
    core_road_item_u* road = as_road(beyond);
    if (!road || !road->get_segment())
        return false;
    // Slots count from 0 and lanes from 1, and the sign tells whether the vehicle drives along the
    // road or against it. Slot 1 gives lane 2 on a road that begins at this node and lane -2 on
    // one that ends here; a one-way road has no lanes for the latter.
    const int32_t lane = int32_t(slot.slot) + 1;
    if (road->start_node() == node) {
        out = {road, lane};
        return true;
    }
    if (road->end_node() == node && !road->one_way()) {
        out = {road, -lane};
        return true;
    }
    return false;
}

int32_t core_prefab_item_u::choose_next_curve(int32_t curve, bool wants_avoided) const
{
    const uint8_t* data = descriptor_data();
    // The random number is drawn only where there is a choice to make.
    if (!prefab_curves::is_curve(data, curve) || prefab_file::curve(data, uint32_t(curve)).next_count == 0)
        return prefab_file::no_curve;
    bool fallback = false;
    // One number is drawn per call. An empty random_source falls back to the engine's rand.
    const int32_t random15 = random_source ? random_source() : zarel::rand();
    // The open nodes are gathered anew for each choice, so a change to a node's closed flag takes
    // effect at the next curve.
    const int32_t next =
        prefab_curves::choose_next_curve(data, curve, wants_avoided, open_end_nodes(), random15, &fallback);
    if (fallback)
        log_warning("No suitable curve found...");
    return next;
}

// Only appends: ai_update_next_curves empties the lists first, and a caller that did not would
// pile up old entries.
void core_prefab_item_u::collect_items_ahead(core_traffic_vehicle_t& vehicle, int32_t curve)
{
    const uint8_t* data = descriptor_data();
    std::vector<driveable_item_t>& ahead = vehicle.items_ahead[0];
    const bool on_prefab = is_on_prefab(vehicle);
    // Distances are compared squared, 150 m becoming 22500, which saves the root.
    const float reach_squared = ahead_reach * ahead_reach;
    auto append = [&ahead](kdop_item_u* item, int32_t value) {
        driveable_item_t entry;
        entry.item.assign(item);
        entry.value = value;
        ahead.push_back(std::move(entry));
    };
    // The walk goes on past a curve that ends within reach, except where it
    // leaves the prefab: the road and lane it leads to are listed instead.
    auto goes_on = [&](int32_t c) {
        const prefab_file::curve_t record = prefab_file::curve(data, uint32_t(c));
        // Measured in a straight line from the vehicle to the curve's end, not along the curves,
        // so a winding path can be listed further than 150 m of driving.
        const vec3_t to_end = placed(record.end) - vehicle.position;
        if (vec3_t::dot(to_end, to_end) > reach_squared)
            return false;
        if (record.next_count > 0)
            return true;
        // The road beyond is listed only for a vehicle already on a prefab. One still approaching
        // gets the curves without the road after them.
        lane_exit_t exit;
        if (on_prefab && exit_of(c, exit))
            append(exit.item, exit.lane);
        return false;
    };
    prefab_curves::walk_ahead(data, curve, max_items_ahead, goes_on, [&](int32_t next) { append(this, next); });
}

// Prepares a vehicle for the prefab ahead: caps its speed for the entry curve and, on crossroads
// and roundabouts, fills the four route bytes (curve count, lane class, entry node, exit node).
// For other prefab types the cap is all it does.
void core_prefab_item_u::plan_route(core_traffic_vehicle_t& vehicle)
{
    const uint8_t* data = descriptor_data();
    const int32_t entry = entry_curve(vehicle);
    if (entry < 0) {
        std::fill(std::begin(vehicle.route), std::end(vehicle.route), uint8_t(0));
        return;
    }
    const prefab_file::curve_t entry_record = prefab_file::curve(data, uint32_t(entry));
    cap_speed_for(vehicle, entry_record.flags);
    const prefab_type_t type = prefab_type();
    if (type != prefab_crossroads && type != prefab_roundabout)
        return;

    if (is_player(vehicle)) {
        if (type == prefab_roundabout) {
            std::fill(std::begin(vehicle.route), std::end(vehicle.route), uint8_t(0));
            return;
        }
        // The driver's indicators say where the player turns.
        const uint8_t kind = vehicle.indicators[0] ? turn_next : vehicle.indicators[1] ? turn_previous : turn_straight;
        const int32_t entry_node = node_index_of(vehicle.next_node.get());
        // The player's count is fixed at 1, and the lane class comes from the lane being driven
        // now; for other vehicles it comes from the lane they leave by.
        const uint8_t planned[4] = {1, lane_class(vehicle.lane, vehicle.current_item.get()), route_node(entry_node),
                                    entry_node < 0 ? no_exit_node : turn_exit_node(uint32_t(entry_node), kind)};
        // Nothing happens while the plan stays the same. When it changes, the release comes first,
        // while the vehicle still carries the old route; copying before it would make the release
        // work on the new one.
        if (!std::equal(std::begin(planned), std::end(planned), std::begin(vehicle.route))) {
            ai_release_vehicle(&vehicle);
            std::copy(std::begin(planned), std::end(planned), std::begin(vehicle.route));
        }
        return;
    }

    // Cleared before the walk, so that each early return below leaves the vehicle without a route
    // instead of with the one from its last prefab.
    std::fill(std::begin(vehicle.route), std::end(vehicle.route), uint8_t(0));
    if (type == prefab_crossroads && (item_flags & PREFAB_traffic_lights)) {
        vehicle.traffic_light_index = (entry_record.flags & prefab_curves::flag_light_phase_2) ? 2 : 0;
        const core_ctrl_u* owner = controller();
        vehicle.traffic_light.assign(owner ? owner->traffic_light_timer.get() : nullptr);
    }
    int32_t next = choose_next_curve(entry, vehicle.wants_avoided_curves);
    // An entry curve without a follower is itself the one that leaves, so it stands in as the next
    // curve and the walk below ends at once with a count of 1.
    if (next < 0)
        next = entry;
    // Kept on the vehicle so that finish_curve takes this very curve after the entry instead of
    // drawing another at random.
    vehicle.next_curve = next;
    // The route counts the curves from the next one to the one that
    // leaves; a walk longer than the count can hold gives no route.
    uint32_t count = 1;
    uint32_t flags = prefab_file::curve(data, uint32_t(next)).flags;
    int32_t last = next;
    for (int32_t after = choose_next_curve(last, vehicle.wants_avoided_curves); after >= 0;
         after = choose_next_curve(last, vehicle.wants_avoided_curves)) {
        // The bound also ends a walk that keeps going round a circle. Fifteen curves still fit;
        // the sixteenth returns with the route cleared, though next_curve stays set.
        if (++count > max_route_curves)
            return;
        flags |= prefab_file::curve(data, uint32_t(after)).flags;
        last = after;
    }
    lane_exit_t exit;
    if (!exit_of(last, exit))
        return;
    int32_t entry_node;
    int32_t exit_node;
    // Once the vehicle is on the prefab, ai_precache_vehicle has shifted its nodes: previous_node
    // is where it came in and next_node where it goes out. On the road before, next_node is still
    // the entry, and the exit must come from the next curve's end nodes.
    if (vehicle.current_item.get() == this) {
        entry_node = node_index_of(vehicle.previous_node.get());
        exit_node = node_index_of(vehicle.next_node.get());
    } else {
        entry_node = node_index_of(vehicle.next_node.get());
        exit_node = int32_t(prefab_curves::single_end_node(data, prefab_file::curve(data, uint32_t(next)).end_node_mask));
    }
    // The lower four bits hold the curves to drive, the upper four those driven, which start at 0:
    // three curves give 0x03.
    vehicle.route[route_curves] = uint8_t(count);
    vehicle.route[route_class] = lane_class(exit.lane, exit.item);
    vehicle.route[route_entry] = route_node(entry_node);
    vehicle.route[route_exit] = route_node(exit_node);
    if (type == prefab_crossroads) {
        // The flags were gathered from the next curve to the last, without the entry curve, so the
        // indicators come on for a turn anywhere along the way. The first indicator wins when both
        // flags occur.
        if (flags & prefab_curves::flag_indicator_first)
            set_indicators(vehicle, true, false);
        else if (flags & prefab_curves::flag_indicator_second)
            set_indicators(vehicle, false, true);
    }
}

void core_prefab_item_u::ai_precache_vehicle(core_traffic_vehicle_t* vehicle)
{
    // A connecting curve handed over past its end: the vehicle is back on
    // the lanes.
    if (vehicle->mode == core_traffic_vehicle_t::mode_recovering)
        vehicle->mode = core_traffic_vehicle_t::mode_driving;
    // A wait in state 2 does not outlast the change to a new curve.
    if (vehicle->wait_state == 2) {
        vehicle->resume();
        vehicle->wait_state = 0;
    }
    const uint8_t* data = descriptor_data();
    // The lane must name a curve before any record is read. A vehicle with a wrong one is marked
    // for removal and keeps its old geometry.
    if (!prefab_curves::is_curve(data, vehicle->lane)) {
        vehicle->remove = 1;
        return;
    }
    const prefab_file::curve_t curve = prefab_file::curve(data, uint32_t(vehicle->lane));
    // A handle is a third of the curve's length, 10 m for 30 m. A cubic Bezier's derivative at its
    // ends is three times the handle, here the length itself for unit directions, so t taken as
    // the share of distance driven moves the vehicle at nearly its real speed.
    const float h = curve.length * (1.0f / 3.0f);
    vehicle->curve_start = placed(curve.start);
    vehicle->curve_end = placed(curve.end);
    const float(&start_direction)[3] = curve.start_direction;
    const float(&end_direction)[3] = curve.end_direction;
    vehicle->curve_start_handle =
        quat_rotate_vector(placement.orientation, {start_direction[0], start_direction[1], start_direction[2]}) * h;
    vehicle->curve_end_handle =
        quat_rotate_vector(placement.orientation, {end_direction[0], end_direction[1], end_direction[2]}) * h;
    vehicle->curve_length = curve.length;
    // The light was for entering. On a curve the vehicle obeys none, so the one set by plan_route
    // is dropped.
    vehicle->traffic_light_index = -1;
    vehicle->traffic_light.reset();
    const bool player = is_player(*vehicle);
    // The cruise speed is renewed first and then capped; the other way round the renewed value
    // would undo the cap. The capped mark is cleared in between because cap_speed_for sets it but
    // does not take it back.
    if (!player)
        vehicle->update_cruise_speed();
    vehicle->speed_flags &= ~core_traffic_vehicle_t::speed_capped;
    cap_speed_for(*vehicle, curve.flags);
    if (!player) {
        const prefab_type_t type = prefab_type();
        if (curve.flags & prefab_curves::flag_indicator_first)
            set_indicators(*vehicle, true, false);
        else if (curve.flags & prefab_curves::flag_indicator_second)
            set_indicators(*vehicle, false, true);
        else if (type != prefab_crossroads && type != prefab_roundabout)
            set_indicators(*vehicle, false, false);
    }
    // finish_curve resets next_curve before it calls this for a further curve, so on that path the
    // nodes shift once, when the vehicle enters with a planned curve. Shifting again on the same
    // prefab would overwrite the entry node kept in previous_node.
    if (prefab_curves::is_curve(data, vehicle->next_curve)) {
        vehicle->previous_node.assign(vehicle->next_node.get());
        const uint32_t mask = prefab_file::curve(data, uint32_t(vehicle->next_curve)).end_node_mask;
        if (const int32_t j = prefab_curves::first_end_node(data, mask); j >= 0)
            vehicle->next_node.assign(map_node_of(uint32_t(j)));
        vehicle->must_wait = 0;
    }
}

// Curves carry no lateral offset.
void core_prefab_item_u::ai_fill_vehicle_offsets(core_traffic_vehicle_t*) {}

// Moves the vehicle by one time step. Past the curve's end finish_curve takes over and calls the
// advance of the next curve or road with the time left, so one step can cross several short
// curves.
void core_prefab_item_u::ai_advance_vehicle(core_traffic_vehicle_t* vehicle, float dt)
{
    const handover_scope_t scope(*vehicle);
    vehicle->distance += (vehicle->reverse ? -vehicle->speed : vehicle->speed) * dt;
    vehicle->t = curve_share(vehicle->distance, vehicle->curve_length);
    // The overshoot turned back into time: at 21 m on a 20 m curve with 10 m/s, 0.1 s of the step
    // is left.
    if (vehicle->t > 1.0f)
        finish_curve(*vehicle, std::fabs((vehicle->distance - vehicle->curve_length) / vehicle->speed));
    else
        place_on_curve(*vehicle);
}

void core_prefab_item_u::finish_curve(core_traffic_vehicle_t& vehicle, float remaining)
{
    const uint8_t* data = descriptor_data();
    // When the step may not be handed on, the vehicle is parked exactly at the curve's end and
    // marked for removal, so its position data stay in range until then.
    if (!handover_may_go_on(vehicle, remaining) || !prefab_curves::is_curve(data, vehicle.lane)) {
        vehicle.distance = vehicle.curve_length;
        vehicle.t = 1.0f;
        vehicle.remove = 1;
        return;
    }
    const prefab_type_t type = prefab_type();
    if (type != prefab_normal && has_route(vehicle)) {
        // One curve more driven, one fewer to drive; neither count runs
        // past its four bits.
        const uint32_t driven = vehicle.route[route_curves] >> 4;
        const uint32_t to_drive = vehicle.route[route_curves] & 0xF;
        // Tested before the count is lowered. The signal is given on the first indicator in
        // left-hand traffic and on the second otherwise.
        if (type == prefab_roundabout && to_drive == 3) {
            const bool left_hand = item_flags & PREFAB_left_hand_traffic;
            set_indicators(vehicle, left_hand, !left_hand);
        }
        // One curve finished turns 0x03 into 0x12, the next gives 0x21 and then 0x30. From there
        // the driven part goes on to 15 while the other stays 0.
        vehicle.route[route_curves] = uint8_t((std::min(driven + 1, 15u) << 4) | (to_drive ? to_drive - 1 : 0));
    }
    const int32_t finished = vehicle.lane;
    const prefab_file::curve_t curve = prefab_file::curve(data, uint32_t(finished));
    if (curve.flags & prefab_curves::flag_stop)
        vehicle.stop_timer = stop_seconds;
    // The planned curve is used once and then cleared; from then on each following curve is drawn
    // when the one before it ends.
    const int32_t next = prefab_curves::is_curve(data, vehicle.next_curve)
                             ? vehicle.next_curve
                             : choose_next_curve(finished, vehicle.wants_avoided_curves);
    vehicle.next_curve = -1;
    core_traffic_u* system = traffic();
    kdop_item_u* now_on = this;
    // The curve's own follower count is asked as well as next, because plan_route may have stored
    // the leaving curve itself as the next one.
    if (curve.next_count == 0 || next < 0) {
        vehicle.speed_flags &= ~core_traffic_vehicle_t::speed_capped;
        lane_exit_t exit;
        if (!exit_of(finished, exit)) {
            vehicle.remove = 1;
            return;
        }
        // Unlinked while current_item and lane still name the old place; both are changed only
        // afterwards.
        if (system) {
            system->unlink_vehicle_from_item(vehicle);
            system->link_vehicle_to_road_lane(exit.item, vehicle, exit.lane);
        }
        vehicle.current_item.assign(exit.item);
        vehicle.lane = exit.lane;
        now_on = exit.item;
    } else {
        // The crossing's mark sits under the curve that leads into it. If curve 4 leads into
        // crossing curve 5, finishing 4 sets entry 4 as occupied, and finishing 5 goes back
        // through previous[0] to entry 4 and frees it.
        if (!intersections.empty()) {
            if (curve.flags & prefab_curves::flag_crossing) {
                if (curve.previous_count > 0)
                    if (auto entry = intersections.find(curve.previous[0]); entry != intersections.end())
                        entry->second.occupied = 0;
            } else if (auto entry = intersections.find(finished); entry != intersections.end()) {
                entry->second.occupied = 1;
            }
        }
        if (system) {
            system->unlink_vehicle_from_item(vehicle);
            system->link_vehicle_to_item(vehicle, next, this);
        }
        vehicle.lane = next;
    }
    // The order counts: the distance restarts, then the new item fills in offsets and geometry,
    // then it announces the vehicle, and last it spends the remaining time. Advancing earlier
    // would place the vehicle with the old curve's data. The calls go through now_on, as this may
    // be a road by now.
    vehicle.distance = 0.0f;
    now_on->ai_fill_vehicle_offsets(&vehicle);
    now_on->ai_precache_vehicle(&vehicle);
    now_on->ai_announce_vehicle(&vehicle);
    now_on->ai_advance_vehicle(&vehicle, remaining);
}

void core_prefab_item_u::place_on_curve(core_traffic_vehicle_t& vehicle)
{
    vec3_t point, tangent;
    bezier_point_and_tangent(vehicle.curve_start, vehicle.curve_start_handle, vehicle.curve_end,
                             vehicle.curve_end_handle, vehicle.t, point, tangent);
    vehicle.direction = tangent;
    vehicle.position = point;
    vehicle.rotation = quat_from_euler_degrees(direction_to_euler_degrees(tangent));
    const prefab_type_t type = prefab_type();
    // The waiting state is worked out anew at every placement, so a vehicle held back goes on as
    // soon as the test lets it.
    if (type == prefab_roundabout)
        vehicle.must_wait = wait_test(vehicle) ? 1 : 0;
    else if (type == prefab_crossroads)
        ai_announce_vehicle(&vehicle);
    if (intersections.empty())
        return;
    // On the curve before a crossing: wait while the crossing curve's
    // partner is taken.
    bool taken = false;
    // For a vehicle on curve 4 whose partner key is 9, entry 9 decides: it is occupied from the
    // moment a vehicle finishes curve 9 until it leaves the crossing curve behind it. A curve
    // without an entry leads to no crossing and does not wait.
    if (auto entry = intersections.find(vehicle.lane); entry != intersections.end())
        if (auto partner = intersections.find(entry->second.partner_key); partner != intersections.end())
            taken = partner->second.occupied != 0;
    vehicle.must_wait = taken ? 1 : 0;
}

void core_prefab_item_u::ai_update_next_curves(core_traffic_vehicle_t* vehicle)
{
    // Both lists are emptied before any return, so no entries from the previous curve survive on
    // prefabs that fill only the first.
    for (std::vector<driveable_item_t>& ahead : vehicle->items_ahead)
        ahead.clear();
    const uint8_t* data = descriptor_data();
    const int32_t current = vehicle->lane;
    collect_items_ahead(*vehicle, current);
    // The second list stays empty on crossroads and roundabouts, where the yield table settles who
    // waits.
    const prefab_type_t type = prefab_type();
    if (type == prefab_crossroads || type == prefab_roundabout || !prefab_curves::is_curve(data, current))
        return;
    // Vehicles on the other curves into the same next curve merge with
    // this one.
    const prefab_file::curve_t record = prefab_file::curve(data, uint32_t(current));
    if (record.next_count == 0)
        return;
    // Only the first follower is looked at. If curves 3 and 7 both lead into 10, a vehicle on 3
    // gets 7 in its second list; its own curve is passed over, or it would find itself among the
    // merging traffic.
    const prefab_file::curve_t merged = prefab_file::curve(data, uint32_t(record.next[0]));
    for (uint32_t k = 0; k < merged.previous_count; ++k) {
        if (merged.previous[k] == current)
            continue;
        driveable_item_t entry;
        entry.item.assign(this);
        entry.value = merged.previous[k];
        vehicle->items_ahead[1].push_back(std::move(entry));
    }
}

}  // namespace zarel
