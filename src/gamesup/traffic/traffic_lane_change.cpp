// Lane changes of the traffic on roads with more than one lane a direction:
// drifting outwards, making room for faster vehicles behind, overtaking
// slower ones in front, and the move into the target lane's chain.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/traffic/core_traffic.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr float overtake_seconds = 12.0f;
// A vehicle in lane 1 whose temper lies below this drifts one lane outwards.
constexpr float keep_outwards_temper = 0.5f;
constexpr float overtake_bonus = 3.0f;
constexpr float lane_change_cooldown_seconds = 4.0f;
constexpr float curve_left_needed = 60.0f;
// Compared with a squared distance, so it stands for 50 units.
constexpr float player_block_sq = 2500.0f;
// Room kept to the vehicles on the target lane, in vehicle lengths: more
// when cutting in towards the faster inner lanes.
constexpr float spacing_outwards = 2.0f;
constexpr float spacing_inwards = 5.0f;
// On roads driven on the left the indicator sides swap.
constexpr uint32_t road_left_hand = 0x8000;

// Gives null when the current item is missing, no longer live or not a road. The type has to be
// checked before the static_cast.
core_road_item_u* road_of(const core_traffic_vehicle_t& vehicle)
{
    kdop_item_u* item = vehicle.current_item.get();
    return item && item->is_live() && item->get_type() == KIT_road ? static_cast<core_road_item_u*>(item) : nullptr;
}

int32_t sign_of(int32_t value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

// A slot index the table holds, so that a stale index reads as nobody.
const core_traffic_vehicle_t* vehicle_at(core_traffic_u& traffic, uint32_t index)
{
    return index != core_traffic_vehicle_t::none && index < traffic.slot_count ? &traffic.get_vehicle(index)
                                                                               : nullptr;
}

}  // namespace

// Picks a step of at most one lane and leaves it to change_lane to accept or refuse it. The sign
// of a lane is its side of the road and its magnitude grows outwards, so s steps outwards and -s
// inwards. A given index replaces both the vehicle behind and the one ahead.
void core_traffic_vehicle_t::decide_lane_change(core_traffic_u& traffic, float dt, uint32_t given)
{
    if (lane_change_active)
        return;
    if (overtaken != none) {
        overtake_timer -= dt;
        const core_traffic_vehicle_t* other = vehicle_at(traffic, overtaken);
        // The values of t can be compared only while both vehicles are on the same item.
        const bool passed = other && other->current_item.get() == current_item.get() && other->t <= t;
        if (overtake_timer <= 0.0f || passed || !other) {
            overtaken = none;
            overtake_timer = 0.0f;
        }
        // Returns even when the overtaking has just ended, so the next choice of lane waits for a
        // later call.
        return;
    }
    overtake_timer = 0.0f;
    overtaken = none;
    const core_road_item_u* road = road_of(*this);
    if (!road)
        return;
    const int32_t lane_count = road->lane_count();
    if (lane_count <= 1)
        return;
    const int32_t n = std::abs(lane);
    const int32_t s = sign_of(lane);
    int32_t delta = 0;
    if (n != lane_count) {
        if (n == 1 && temper < keep_outwards_temper)
            delta = s;
        const uint32_t follower = given != none ? given : behind;
        if (const core_traffic_vehicle_t* other = vehicle_at(traffic, follower)) {
            // With a length_sq of 20 the follower counts as near within 40 units, as (2 * 20)
            // squared is 1600.
            const float near_sq = (2.0f * length_sq) * (2.0f * length_sq);
            if (target_speed < other->target_speed &&
                vec3_t::length_squared(other->position - position) < near_sq)
                delta = std::clamp(delta + s, -1, 1);
        }
    }
    if (n != 1) {
        const uint32_t leader = given != none ? given : ahead;
        if (const core_traffic_vehicle_t* other = vehicle_at(traffic, leader)) {
            const float closing = std::max(target_speed - other->target_speed, 0.0f);
            // The faster the approach, the earlier the overtaking starts: a length_sq of 20 and a
            // closing speed of 2 reach 40 units. A leader that is not slower gives a reach of 0,
            // which the strict comparison below cannot pass.
            const float reach = other->length_sq * closing;
            if (vec3_t::length_squared(other->position - position) < reach * reach) {
                overtake_timer = overtake_seconds;
                // Has to be set before change_lane runs, which reads it to choose the speed bonus.
                overtaken = leader;
                // This may cancel making room: in lane -2 of 3, a faster follower gives -1 and the
                // overtaking brings it back to 0.
                delta = std::clamp(delta - s, -1, 1);
            }
        }
    }
    // A delta of 0 asks for the current lane and is refused as well, which also drops an
    // overtaking noted above.
    if (!change_lane(traffic, lane + delta)) {
        overtaken = none;
        overtake_timer = 0.0f;
    }
}

bool core_traffic_vehicle_t::can_change_lane(core_traffic_u& traffic, int32_t target_lane)
{
    if (mode != mode_driving)
        return false;
    // Squared lengths are added: 9 and 16 make 25, so a leader closer than 5 units blocks the
    // change.
    if (const core_traffic_vehicle_t* leader = vehicle_at(traffic, ahead))
        if (vec3_t::length_squared(leader->physics_position - physics_position) < leader->length_sq + length_sq)
            return false;
    if (lane_change_cooldown > 0.0f)
        return false;
    // The rest of the curve must leave room for the move: at t 0.5 on a curve of 100 units, 50 are
    // left and the change is refused.
    if ((1.0f - t) * curve_length < curve_left_needed)
        return false;
    if (traffic.slot_count > 0) {
        const core_traffic_vehicle_t& actor = traffic.get_vehicle(traffic.actor_slot());
        // Only the lane number is compared, not the road; the distance from the middle of the
        // first two wheels does the rest.
        if (actor.lane == target_lane && actor.wheel_positions.size() >= 2) {
            const vec3_t front_axle = (actor.wheel_positions[0] + actor.wheel_positions[1]) * 0.5f;
            if (vec3_t::length_squared(front_axle - position) < player_block_sq)
                return false;
        }
    }
    const core_road_item_u* road = road_of(*this);
    const core_traffic_u::chain_t* chain = road ? traffic.road_lane(road->chain_id, target_lane) : nullptr;
    if (!chain)
        return true;
    // The factor is squared below to match squared distances. With a length_sq of 20 for both
    // vehicles, moving outwards needs 4 * 40 = 160, about 12.6 units, and moving inwards 25 * 40 =
    // 1000, about 31.6.
    const float k = std::abs(lane) < std::abs(target_lane) ? spacing_outwards : spacing_inwards;
    uint32_t steps = 0;
    // The step count ends the walk even if the links form a loop. The index moves on before the
    // checks, so that continue cannot stall on the vehicle itself.
    for (uint32_t at = chain->head; at != none && steps < traffic.slot_count; ++steps) {
        const core_traffic_vehicle_t& other = traffic.get_vehicle(at);
        at = other.behind;
        if (other.slot_index == slot_index)
            continue;
        // Such a vehicle blocks the whole chain, however far away it is.
        if (other.mode == mode_crashed || other.lane_change_active)
            return false;
        if (vec3_t::length_squared(other.physics_position - physics_position) < k * k * (other.length_sq + length_sq))
            return false;
    }
    return true;
}

// Every refusal comes before the unlinking, so a vehicle that gets false is still in its old
// chain. A lane beyond the road's count or a missing road group also marks it for removal.
bool core_traffic_vehicle_t::change_lane(core_traffic_u& traffic, int32_t target_lane)
{
    if (target_lane == lane)
        return false;
    core_road_item_u* road = road_of(*this);
    // Lane 0 holds nobody, and the lane's side is the direction of travel.
    if (!road || target_lane == 0 || sign_of(target_lane) != sign_of(lane))
        return false;
    const int32_t lane_count = road->lane_count();
    if (std::abs(target_lane) > lane_count) {
        log_error("Vehicle is trying to go to lane %u on the %u road", uint32_t(std::abs(target_lane)),
                  uint32_t(std::max(lane_count, 0)));
        remove = 1;
        return false;
    }
    if (!can_change_lane(traffic, target_lane))
        return false;
    if (!traffic.find_road_group(road->chain_id)) {
        remove = 1;
        return false;
    }
    speed_bonus = overtaken != none ? overtake_bonus : 0.0f;
    update_target_speed();
    lane_change_cooldown = lane_change_cooldown_seconds;
    // Kept for the indicators, which are set after the calls that move the vehicle.
    const int32_t old_lane = lane;
    // The place in the new chain is where the vehicle is along the road,
    // not along the transition curve that starts here.
    const float road_t = t;
    traffic.unlink_vehicle(slot_index);
    road->ai_change_lane(this, target_lane);
    traffic.link_vehicle_to_road(*this, road, target_lane, road_t);
    // Inwards is left: from lane 2 to 1 the left indicator lights, or the right one on a left-hand
    // road.
    bool left = std::abs(target_lane) < std::abs(old_lane);
    if (road->item_flags & road_left_hand)
        left = !left;
    indicators[indicator_left] = left ? 1 : 0;
    indicators[indicator_right] = left ? 0 : 1;
    // Read after the relinking; the vehicle then starts no faster than the one ahead, whatever the
    // gap.
    if (const core_traffic_vehicle_t* leader = vehicle_at(traffic, ahead)) {
        speed = std::min(speed, leader->speed);
        target_speed = std::min(target_speed, leader->target_speed);
    }
    return true;
}

}  // namespace zarel
