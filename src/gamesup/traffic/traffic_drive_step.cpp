// A traffic vehicle's look ahead once a frame: what it must brake for (the
// end of its curve, the vehicle in front, wrecks, the player's truck, a red
// light, crossing traffic), the target speed that follows, and the speed
// moved towards that target.
#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/traffic_random.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/world/road_defs.h"
#include "sound/sound_unit.h"

namespace zarel {

namespace {

// Beyond this squared distance nothing ahead makes the vehicle brake.
constexpr float look_ahead_sq = 10000.0f;
// The forward cone: wide near the vehicle, narrow beyond 15 m.
constexpr float cone_near_sq = 225.0f;
constexpr float cone_near_cos = 0.93969262f;
constexpr float cone_far_cos = 0.98480775f;
// A vehicle ahead on another level (a bridge above, a road below) counts
// as far away.
constexpr float other_level_height = 1.8f;
constexpr float other_level_factor = 10.0f;
// A crossroads record of the player counts for the vehicles farther away
// only for the one right behind the truck.
constexpr float crossroads_reach_sq = 500.0f;
constexpr float wait_size_sq = 625.0f;
constexpr float light_size_sq = 25.0f;
constexpr float light_speed_cap = 15.0f;
constexpr float crossing_give_way_t = 0.4f;
constexpr float clearance_ray_length = 4.0f;
constexpr float clearance_ray_height = 0.25f;
constexpr int32_t clearance_ray_mask = 27;
// The room kept before the player's truck grows from 15 m at 25 km/h to
// 55 m at 100 km/h.
constexpr float yield_slow_speed = 6.9444447f;
constexpr float yield_speed_span = 20.833334f;
constexpr float yield_near_size_sq = 225.0f;
constexpr float yield_far_size_sq = 3025.0f;
constexpr float yield_lane_decision_sq = 2500.0f;
constexpr float horn_distance_sq = 225.0f;
constexpr float horn_chance = 0.99f;
constexpr float horn_pause_min = 5.0f;
constexpr float horn_pause_span = 15.0f;
constexpr float rise_per_second = 3.0f;
constexpr float brake_speed_cap = 15.0f;
constexpr float accel_per_second = 5.0f;
// Braking towards something that stands is harder.
constexpr float standing_obstacle_speed = 1.0f;
constexpr float standing_brake_factor = 1.4f;
constexpr float brake_light_drop = 0.1f;
constexpr float brake_light_seconds = 1.0f;
// The body leans up to 3 degrees, at 7 degrees a second.
constexpr float pitch_dead_zone = 0.7f;
constexpr float pitch_max = 0.05235988f;
constexpr float pitch_rate = 0.122173f;
// A definition gives its vehicle's own top speed in km/h; the drive works
// in m/s.
constexpr float definition_speed_to_ms = 1.0f / 3.6f;

bool is_road(const kdop_item_u* item) { return item && item->get_type() == KIT_road; }

bool is_prefab(const kdop_item_u* item) { return item && item->get_type() == KIT_prefab; }

// The live item of a link, null for a dead one.
kdop_item_u* live_item(const link_ptr_t<kdop_item_u>& link)
{
    kdop_item_u* item = link.get();
    return item && item->is_live() ? item : nullptr;
}

float squared(float value) { return value * value; }

// The chain an entry of a vehicle's list of items names: a road's lane or a
// prefab's curve.
const core_traffic_u::chain_t* chain_of_entry(core_traffic_u& traffic, const driveable_item_t& entry)
{
    kdop_item_u* item = live_item(entry.item);
    if (is_road(item))
        return traffic.road_lane(static_cast<core_road_item_u*>(item)->chain_id, entry.value);
    if (is_prefab(item))
        return traffic.prefab_curve(item, entry.value);
    return nullptr;
}

// How far the last vehicle of a road lane ahead is at least from a vehicle
// that has yet to reach the lane's first item (the entry's item): the way
// it has come along that lane. A lane leaving a junction can come back into
// it, so that its last vehicle stands close by in a straight line while it
// is a whole loop away along the road: measured in a straight line, it
// would hold the vehicle as if right in front of it, while itself queued
// behind the vehicle, and neither would move again.
float driven_along_lane(const driveable_item_t& entry, const core_traffic_vehicle_t& last)
{
    const kdop_item_u* first = live_item(entry.item);
    if (!is_road(first))
        return 0.0f;
    const float length = static_cast<const core_road_item_u*>(first)->length;
    const float driven = last.current_item.get() == first ? last.distance : length;
    return std::isfinite(driven) ? std::max(driven, 0.0f) : 0.0f;
}

}  // namespace

int32_t core_traffic_vehicle_t::round_lane(float value)
{
    // Lanes end at 4; anything much farther is off the road, and a cast of a
    // huge value would be undefined.
    if (!(std::fabs(value) < 1000.0f))
        return 0;
    return int32_t(value + std::copysign(0.5f, value));
}

bool core_traffic_vehicle_t::has_trailer() const
{
    return trailer.get() != nullptr || (vehicle_data && vehicle_data->attachable);
}

void core_traffic_vehicle_t::drive_step(core_traffic_u& traffic, float dt)
{
    state = state_free;
    switch (mode) {
    case mode_driving:
        if (lane_change_active)
            check_lane_change_clearance(traffic);
        check_curve_end_and_leader(traffic);
        break;
    case mode_crashed:
        // The wreck is the physics' until it recovers.
        crash_step(traffic, dt);
        return;
    case mode_recovering:
        recovery_step(dt);
        check_obstacles(traffic, dt);
        if (state != state_free)
            brake_for_obstacle(dt);
        return;
    default:
        return;
    }
    check_obstacles(traffic, dt);
    check_vehicles_ahead(traffic);
    if (traffic_light_index != -1)
        check_traffic_light();
    check_intersection(traffic);
    if (stop_timer > 0.0f) {
        state = state_waiting;
        stop_timer -= dt;
        obstacle_dist_sq = 0.0f;
        obstacle_speed = 0.0f;
        obstacle_size_sq = wait_size_sq;
    }
    if (state != state_free && obstacle_dist_sq < look_ahead_sq)
        brake_for_obstacle(dt);
    else
        update_target_speed();
    decide_lane_change(traffic, dt, none);
}

void core_traffic_vehicle_t::note_obstacle(float dist_sq, float size_sq, float obstacle_v, int32_t new_state)
{
    if (state != state_free && obstacle_dist_sq <= dist_sq)
        return;
    obstacle_dist_sq = dist_sq;
    obstacle_speed = obstacle_v;
    state = new_state;
    // The faster the vehicle closes in, the more room it keeps.
    const float room = 3.0f * std::max(speed - obstacle_v - 3.0f, 0.0f) + size.z;
    obstacle_size_sq = room * room + size_sq;
}

void core_traffic_vehicle_t::check_curve_end_and_leader(core_traffic_u& traffic)
{
    if (must_wait) {
        const float d = squared((1.0f - t) * curve_length);
        if (state == state_free || d < obstacle_dist_sq)
            note_obstacle(d, 1.0f, 0.0f, state_stop_at_end);
    }
    if (ahead != none) {
        const core_traffic_vehicle_t& leader = traffic.get_vehicle(ahead);
        note_obstacle(vec3_t::length_squared(leader.position - position), leader.length_sq, leader.speed,
                      state_following);
    }
}

float core_traffic_vehicle_t::obstacle_in_cone(const vec3_t& p) const
{
    const vec3_t to_p = p - position;
    const float d = vec3_t::length_squared(to_p);
    if (state != state_free && d >= obstacle_dist_sq)
        return -1.0f;
    vec3_t flat_to_p{to_p.x, 0.0f, to_p.z};
    vec3_t flat_forward{direction.x, 0.0f, direction.z};
    // A point straight above or below, or a vehicle without a heading, has
    // no bearing to compare.
    if (!vec3_t::normalize(flat_to_p) || !vec3_t::normalize(flat_forward))
        return -1.0f;
    const float limit = d < cone_near_sq ? cone_near_cos : cone_far_cos;
    return vec3_t::dot(flat_to_p, flat_forward) > limit ? d : -1.0f;
}

void core_traffic_vehicle_t::check_obstacles(core_traffic_u& traffic, float dt)
{
    for (const auto& [wreck, partner] : traffic.crash_partners) {
        (void)partner;
        if (wreck == slot_index || wreck >= traffic.slot_count)
            continue;
        const core_traffic_vehicle_t& other = traffic.get_vehicle(wreck);
        const float d = obstacle_in_cone(other.physics_position);
        if (d > 0.0f) {
            state = state_wreck;
            obstacle_dist_sq = d;
            obstacle_speed = other.speed;
            obstacle_size_sq = (other.length_sq + length_sq) * 2.25f;
        }
    }
    if (traffic.slot_count == 0)
        return;
    // Without a live truck the game leaves every record without an item.
    const core_traffic_vehicle_t& actor = traffic.get_vehicle(traffic.actor_slot());
    for (const obstacle_info_t& record : actor.obstacles) {
        kdop_item_u* item = live_item(record.item);
        const bool on_prefab = is_prefab(item);
        if (on_prefab) {
            const auto* prefab = static_cast<const core_prefab_item_u*>(item);
            if (prefab->prefab_type() == prefab_crossroads &&
                vec3_t::length_squared(actor.position - position) > crossroads_reach_sq && actor.behind != slot_index)
                continue;
        } else if (!is_road(item)) {
            continue;
        }
        if (record.flags & obstacle_info_t::first_valid)
            yield_to_player(record.points[0], record.lanes[0], on_prefab, traffic, dt);
        if (record.flags & obstacle_info_t::third_valid)
            yield_to_player(record.points[2], record.lanes[2], on_prefab, traffic, dt);
        if (record.flags & obstacle_info_t::second_valid)
            yield_to_player(record.points[1], record.lanes[1], on_prefab, traffic, dt);
        // A truck across the road stands on the lanes between its ends too.
        const float first = record.lanes[0];
        const float span = record.lanes[2] - first;
        if (!(std::fabs(span) <= 2.0f * core_traffic_u::max_lane + 1.0f))
            continue;
        const float sign = span > 0.0f ? 1.0f : -1.0f;
        const float whole = std::fabs(span);
        for (int32_t k = 1; float(k) < whole; ++k) {
            const vec3_t p = vec3_t::lerp(record.points[0], record.points[2], float(k) / whole);
            yield_to_player(p, first + float(k) * sign, on_prefab, traffic, dt);
        }
    }
}

void core_traffic_vehicle_t::yield_to_player(const vec3_t& p, float lane_value, bool on_prefab_record,
                                             core_traffic_u& traffic, float dt)
{
    const float d = obstacle_in_cone(p);
    if (d <= 0.0f || d > look_ahead_sq)
        return;
    const core_traffic_vehicle_t& actor = traffic.get_vehicle(traffic.actor_slot());
    kdop_item_u* own_item = live_item(current_item);
    const bool yields =
        actor.has_hazard_lights() || on_prefab_record || is_prefab(own_item) || lane == round_lane(lane_value);
    if (!yields)
        return;
    obstacle_dist_sq = d;
    obstacle_speed = actor.speed;
    state = state_yielding;
    const float f = std::clamp((speed - yield_slow_speed) / yield_speed_span, 0.0f, 1.0f);
    obstacle_size_sq = yield_near_size_sq + f * (yield_far_size_sq - yield_near_size_sq);
    // Inside a junction the prefab's own rules lead the vehicle.
    if (has_route_code())
        return;
    if (d < yield_lane_decision_sq)
        decide_lane_change(traffic, dt, traffic.actor_slot());
    if (d < horn_distance_sq && is_road(own_item) && traffic.horn_timer <= 0.0f && horn_sound && traffic.rng &&
        traffic_random_fraction(*traffic.rng) > horn_chance) {
        horn_sound->set_position(position);
        horn_sound->play();
        traffic.horn_timer = horn_pause_min + horn_pause_span * traffic_random_fraction(*traffic.rng);
    }
}

void core_traffic_vehicle_t::check_vehicles_ahead(core_traffic_u& traffic)
{
    if (ahead != none)
        return;
    for (const driveable_item_t& entry : items_ahead[route_ahead]) {
        const core_traffic_u::chain_t* chain = chain_of_entry(traffic, entry);
        if (!chain || chain->tail == none || chain->tail == slot_index)
            continue;
        const core_traffic_vehicle_t& other = traffic.get_vehicle(chain->tail);
        const vec3_t between = other.position - position;
        float d = vec3_t::length_squared(between);
        if (std::fabs(between.y) > other_level_height)
            d *= other_level_factor;
        d = std::max(d, squared(driven_along_lane(entry, other)));
        note_obstacle(d, other.length_sq, other.speed, state_following);
    }
}

void core_traffic_vehicle_t::check_traffic_light()
{
    const traffic_light_timer_u* timer = traffic_light.get();
    if (!timer)
        return;
    const int32_t phase = int32_t(timer->phase % 4);
    // Green in its own phase, and still amber in the phase before it.
    if (phase == traffic_light_index || (phase + 1) % 4 == traffic_light_index)
        return;
    const float d = squared((1.0f - t) * curve_length);
    if (state == state_free || d < obstacle_dist_sq)
        note_obstacle(d, light_size_sq, 0.0f, state_red_light);
}

void core_traffic_vehicle_t::check_intersection(core_traffic_u& traffic)
{
    if (ahead != none)
        return;
    const bool one_indicator = (indicators[indicator_left] != 0) != (indicators[indicator_right] != 0);
    for (const driveable_item_t& entry : items_ahead[crossings]) {
        kdop_item_u* item = live_item(entry.item);
        const core_traffic_u::chain_t* chain = is_prefab(item) ? traffic.prefab_curve(item, entry.value) : nullptr;
        if (!chain || chain->head == none || chain->head == slot_index)
            continue;
        const core_traffic_vehicle_t& other = traffic.get_vehicle(chain->head);
        if (other.mode != mode_driving || t > crossing_give_way_t || !(one_indicator || other.t > crossing_give_way_t))
            continue;
        state = state_waiting;
        obstacle_dist_sq = squared(curve_length * std::max(crossing_give_way_t - t, 0.0f));
        obstacle_speed = 0.0f;
        obstacle_size_sq = light_size_sq;
    }
}

void core_traffic_vehicle_t::check_lane_change_clearance(core_traffic_u& traffic)
{
    core_ctrl_u* owner = traffic.controller;
    physics_scene_t* scene = owner ? owner->physics_scene.get() : nullptr;
    if (!scene)
        return;
    const vec3_t origin = position + quat_rotate_vector(rotation, {0.0f, 0.0f, -size.z}) +
                          vec3_t{0.0f, clearance_ray_height, 0.0f};
    physics_ray_collision_t hit;
    if (!physics_scene_ray_test(*scene, clearance_ray_mask, origin, direction, clearance_ray_length, hit))
        return;
    state = state_waiting;
    obstacle_dist_sq = 0.0f;
    obstacle_speed = 0.0f;
    obstacle_size_sq = wait_size_sq;
}

void core_traffic_vehicle_t::brake_for_obstacle(float scaled_dt)
{
    const float closing = std::max(speed - obstacle_speed, 0.0f);
    const float eager = 10.0f * temper;
    const float need = squared(closing + 20.0f + eager);
    const float gap = std::max(obstacle_dist_sq - (1.4f - 0.6f * temper) * obstacle_size_sq, 0.0f);
    // A vehicle that stopped stays stopped until the gap has grown past a
    // small margin: it does not creep up metre by metre.
    if (need <= gap) {
        target_speed += rise_per_second * scaled_dt;
    } else if (target_speed > 0.0f || squared(eager + 3.0f) < gap) {
        target_speed = std::sqrt(gap / need) * std::min(cruise_speed, brake_speed_cap);
    }
    speed_flags = speed > target_speed ? speed_flags | braking : speed_flags & ~braking;
    target_speed = std::max(std::min(target_speed, cruise_speed + speed_bonus), 0.0f);
}

void core_traffic_vehicle_t::integrate_speed(float dt)
{
    if (traffic_light_index != -1)
        target_speed = std::min(target_speed, light_speed_cap);
    const float old_speed = speed;
    if (target_speed <= speed) {
        float decel = speed_flags != 0 ? brake_decel : 1.0f;
        if (obstacle_speed < standing_obstacle_speed)
            decel *= standing_brake_factor;
        speed = std::max(speed - decel * dt, target_speed);
        if (old_speed - speed > brake_light_drop || target_speed == 0.0f)
            brake_light_timer = brake_light_seconds;
    } else {
        speed = std::min(speed + accel_per_second * dt, target_speed);
    }
    // Junctions mark the places of standing vehicles as blocked.
    if ((old_speed == 0.0f) != (speed == 0.0f))
        if (kdop_item_u* item = live_item(current_item))
            item->ai_update_blocking(this);
    float change = speed - old_speed;
    if (std::fabs(change) < pitch_dead_zone)
        change = 0.0f;
    const float goal = std::clamp(change / 12.0f, -pitch_max, pitch_max);
    const float step = pitch_rate * dt;
    pitch += std::clamp(goal - pitch, -step, step);
}

void core_traffic_vehicle_t::update_cruise_speed()
{
    kdop_item_u* item = live_item(current_item);
    const core_ctrl_u* owner = item ? item->controller() : nullptr;
    core_traffic_u* traffic = owner ? owner->get_traffic() : nullptr;
    const traffic_settings_t defaults;
    const traffic_settings_t& settings = traffic ? traffic->settings : defaults;
    core_road_item_u* road = is_road(item) ? static_cast<core_road_item_u*>(item) : nullptr;
    if (road && road->look) {
        switch (road->look->ai_speed_type) {
        case 0:
            speed_class = class_city;
            break;
        case 1:
            speed_class = class_regular;
            break;
        case 2:
            speed_class = class_highway;
            break;
        default:
            break;
        }
    }
    float top = settings.regular_speed_max;
    float range = settings.regular_speed_max - settings.regular_speed_min;
    brake_decel = 12.0f;
    if (speed_class == class_highway) {
        // Trucks with trailers keep below the cars on a highway.
        const float factor = has_trailer() ? 0.8f : 1.0f;
        top = settings.highway_speed_max * factor;
        range = (settings.highway_speed_max - settings.highway_speed_min) * factor;
    } else if (speed_class == class_city) {
        top = settings.city_speed_max;
        range = settings.city_speed_max - settings.city_speed_min;
        brake_decel = 8.0f;
    }
    const float wanted = vehicle_data ? vehicle_data->speed * definition_speed_to_ms : top;
    if (is_prefab(item)) {
        cruise_speed = std::min(wanted, top);
        return;
    }
    if (!road)
        return;
    const int32_t lanes = road->lane_count();
    if (lanes <= 0) {
        cruise_speed = std::min(wanted, top);
        return;
    }
    // Each lane out from the centre drives in the next band down; where in
    // its band a vehicle drives is its own draw.
    const float step = range / float(lanes);
    const float base = top - float(std::abs(lane) - 1) * step;
    const float u = traffic && traffic->rng ? traffic_random_fraction(*traffic->rng) : 0.0f;
    cruise_speed = std::min(wanted, base - u * step);
}

}  // namespace zarel
