// The one spawn attempt of a frame: the least crowded road near the camera,
// a random lane and item of it, a new vehicle in the middle of the largest
// gap there, taken back at once when it would be seen or stand too close to
// the player, the camera, another vehicle or a trailer.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gamesup/camera/core_camera.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/vehicle/physics_trailer_traffic.h"
#include "zlcore/math/sphere.h"

namespace zarel {

namespace {

// Roads and items farther from the camera are not considered.
constexpr float spawn_radius_sq = 562500.0f;
// A road qualifies only with an item at least 30 m long: in squared
// sixteenths of a metre, 900 x 256.
constexpr int64_t min_item_length_sq_16 = 900 * 256;
constexpr float max_density = 0.005f;
// Roads whose first item carries the low-traffic flag fill up to one
// vehicle per 450 m of lane.
constexpr uint32_t low_traffic_flag = 0x800000;
constexpr float max_density_low_traffic = 0.0022222223f;
constexpr float no_density_yet = 3.37e38f;
// The spawn point is drawn over this share of the gap, just behind its
// middle.
constexpr float gap_spread = 0.4f;
// Boxes that small (street furniture, signs) do not hide a car.
constexpr float min_hiding_side = 1.5f;
constexpr int32_t sight_query_group = 27;
constexpr float placement_step_seconds = 0.01f;
constexpr float trailer_behind = 10.0f;
constexpr float trailer_collision_extent = 15.0f;

core_road_item_u* spawn_road_of(kdop_item_u* item)
{
    return item && item->get_type() == KIT_road ? dynamic_cast<core_road_item_u*>(item) : nullptr;
}

// An index below n from the high word of draw x n.
uint32_t spawn_index_below(mt_random_t& generator, uint32_t n)
{
    return uint32_t((uint64_t(mt_random_t::next(generator)) * n) >> 32);
}

// Whether the item is long enough to make its road a candidate. The node
// coordinates are 1/256 m; the differences are cut to 1/16 m first, as the
// road index has always measured them.
bool long_enough(const core_road_item_u& road)
{
    const node_item_u* a = road.start_node();
    const node_item_u* b = road.end_node();
    if (!a || !b)
        return false;
    int64_t sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const int64_t d = (int64_t(b->position[axis]) - int64_t(a->position[axis])) >> 4;
        sum += d * d;
    }
    return sum >= min_item_length_sq_16;
}

bool near_camera(const core_road_item_u& road, const vec3_t& camera)
{
    return vec3_t::length_squared(road.get_center() - camera) < spawn_radius_sq;
}

float density_limit(const core_traffic_u::road_group_t& group)
{
    const core_road_item_u* first = group.items.empty() ? nullptr : group.items[0].get();
    return first && (first->item_flags & low_traffic_flag) ? max_density_low_traffic : max_density;
}

// The t of the vehicles of the lane on the item, front to back: the chain
// keeps the vehicles of one item together, the farthest along first.
std::vector<float> lane_positions(core_traffic_u& traffic, const core_traffic_u::chain_t& chain,
                                  const kdop_item_u* item)
{
    std::vector<float> ts;
    uint32_t steps = 0;
    uint32_t at = chain.head;
    for (; at != core_traffic_u::none && steps < traffic.slot_count; ++steps) {
        const core_traffic_vehicle_t& other = traffic.get_vehicle(at);
        if (other.current_item.get() == item)
            break;
        at = other.behind;
    }
    for (; at != core_traffic_u::none && steps < traffic.slot_count; ++steps) {
        const core_traffic_vehicle_t& other = traffic.get_vehicle(at);
        if (other.current_item.get() != item)
            break;
        ts.push_back(other.t);
        at = other.behind;
    }
    return ts;
}

// The middle and the size of the largest gap (t units) that the vehicles
// at ts (falling) leave on the item: ahead of the first, between two, or
// behind the last. An empty lane is one gap whose middle is 0.5.
void largest_gap(const std::vector<float>& ts, float& mid, float& gap)
{
    if (ts.empty()) {
        mid = 0.5f;
        gap = 1.0f;
        return;
    }
    gap = 1.0f - ts[0];
    mid = ts[0] + gap / 2.0f;
    for (size_t i = 1; i < ts.size(); ++i) {
        const float g = ts[i - 1] - ts[i];
        if (g > gap) {
            gap = g;
            mid = ts[i] + g / 2.0f;
        }
    }
    if (ts.back() > gap) {
        gap = ts.back();
        mid = ts.back() / 2.0f;
    }
}

// How far the trailer's chassis boxes reach along it, front to back.
float trailer_length(const physics_trailer_traffic_u& trailer)
{
    float front = 0.0f;
    float back = 0.0f;
    bool any = false;
    for (const std::unique_ptr<physics_shape_t>& shape : trailer.chassis_shapes) {
        if (!shape || shape->kind != PHYSICS_SHAPE_box)
            continue;
        const float z = shape->local_placement.position.z;
        const float half = 0.5f * shape->parameters[2];
        front = any ? std::min(front, z - half) : z - half;
        back = any ? std::max(back, z + half) : z + half;
        any = true;
    }
    return any ? back - front : 0.0f;
}

}  // namespace

bool core_traffic_u::is_player_truck_shape(const physics_shape_t&) const { return false; }

uint32_t core_traffic_u::try_spawn()
{
    // An empty pool: no car may drive (logged when it was filled).
    if (!enabled || free_count == 0 || model_pool.empty())
        return none;
    const core_ctrl_u* owner = controller;
    if (owner) {
        int64_t minutes = owner->get_game_time_minutes() % 1440;
        if (minutes < 0)
            minutes += 1440;
        const bool daylight = minutes >= int64_t(settings.daylight_start) && minutes <= int64_t(settings.daylight_end);
        if (!daylight && uint64_t(free_count) < (uint64_t(settings.ai_vehicle_count) * 3) / 4)
            return none;
    }
    road_group_t* group = find_spawn_road();
    if (!group)
        return none;
    const int32_t lane = pick_spawn_lane(*group);
    core_road_item_u* item = pick_spawn_item(*group);
    if (lane == 0 || !item)
        return none;
    return spawn_on_road(*group, lane, item);
}

core_traffic_u::road_group_t* core_traffic_u::find_spawn_road()
{
    const vec3_t camera = controller ? controller->get_camera_position() : vec3_t{0.0f, 0.0f, 0.0f};
    road_group_t* best_group = nullptr;
    float best = no_density_yet;
    for (road_group_t& group : road_groups) {
        // A group without lane metres has no room for anyone.
        if (!(group.total_lane_length > 0.0f))
            continue;
        const float density = float(group.vehicle_count) / group.total_lane_length;
        if (!(density <= density_limit(group) && density < best))
            continue;
        for (const link_ptr_t<core_road_item_u>& each : group.items) {
            const core_road_item_u* road = each.get();
            if (!road || !long_enough(*road))
                continue;
            if (near_camera(*road, camera)) {
                best_group = &group;
                best = density;
                break;
            }
        }
    }
    return best_group;
}

int32_t core_traffic_u::pick_spawn_lane(const road_group_t& group)
{
    const core_road_item_u* first = group.items.empty() ? nullptr : group.items[0].get();
    const int32_t n = first ? first->lane_count() : 0;
    if (n <= 0 || n > max_lane)
        return 0;
    int32_t lane = 1 + int32_t(spawn_index_below(*rng, uint32_t(n)));
    if (!first->one_way() && (mt_random_t::next(*rng) & 0x80000000u) == 0)
        lane = -lane;
    return lane;
}

core_road_item_u* core_traffic_u::pick_spawn_item(const road_group_t& group)
{
    const size_t count = group.items.size();
    if (count == 0)
        return nullptr;
    const vec3_t camera = controller ? controller->get_camera_position() : vec3_t{0.0f, 0.0f, 0.0f};
    const size_t start = spawn_index_below(*rng, uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        core_road_item_u* road = group.items[(start + i) % count].get();
        if (road && near_camera(*road, camera))
            return road;
    }
    return nullptr;
}

void core_traffic_vehicle_t::place_on_curve(float at_t)
{
    kdop_item_u* item = current_item.get();
    if (!item)
        return;
    const core_road_item_u* road = spawn_road_of(item);
    distance = (road ? road->length : curve_length) * at_t;
    item->ai_fill_vehicle_offsets(this);
    item->ai_precache_vehicle(this);
    item->ai_advance_vehicle(this, placement_step_seconds);
    item->ai_announce_vehicle(this);
    // The precache recomputed the cruise speed for the lane; the target
    // still held the definition's own speed from the spawn.
    update_target_speed();
    speed = target_speed;
}

bool core_traffic_u::spawn_point_hidden(physics_scene_t& scene, const vec3_t& camera, const vec3_t& point,
                                        float radius) const
{
    const float start = 0.5f * std::sqrt(spawn_min_view_sq);
    vec3_t direction = point - camera;
    const float length = vec3_t::length(direction) - start - radius;
    // Nothing fits between a camera and a point that close.
    if (!(length > 0.0f))
        return false;
    vec3_t::normalize(direction);
    array_dyn_t<physics_ray_collision_t> hits;
    const uint32_t n =
        physics_scene_ray_test_all(scene, sight_query_group, camera + direction * start, direction, length, hits);
    for (uint32_t i = 0; i < n; ++i) {
        const physics_shape_t* shape = hits[i].shape;
        if (!shape || is_player_truck_shape(*shape))
            continue;
        if (shape->kind == PHYSICS_SHAPE_box &&
            !(shape->parameters[0] >= min_hiding_side && shape->parameters[1] >= min_hiding_side &&
              shape->parameters[2] >= min_hiding_side))
            continue;
        return true;
    }
    return false;
}

uint32_t core_traffic_u::spawn_on_road(road_group_t& group, int32_t lane, core_road_item_u* item)
{
    if (free_count == 0 || !item || lane == 0 || lane < -max_lane || lane > max_lane)
        return none;
    // A wreck on the item: anything new there would drive into it.
    for (const auto& [wreck, partner] : crash_partners) {
        (void)partner;
        if (get_vehicle(wreck).current_item.get() == item)
            return none;
    }

    float t = 0.5f;
    const std::vector<float> ts = lane_positions(*this, group.lanes[lane + max_lane], item);
    if (!ts.empty()) {
        float mid = 0.0f;
        float gap = 0.0f;
        largest_gap(ts, mid, gap);
        if (!(gap * item->length >= settings.car_spawn_gap))
            return none;
        t = mid - gap_spread * gap + gap_spread * gap * random_float01(*rng);
    }

    const core_road_item_u* first = group.items.empty() ? nullptr : group.items[0].get();
    const bool outer = first && std::abs(lane) == first->lane_count();
    const uint32_t index = spawn_vehicle(outer);
    if (index == none)
        return none;
    core_traffic_vehicle_t& vehicle = get_vehicle(index);
    link_vehicle_to_road(vehicle, item, lane, t);
    vehicle.mode = core_traffic_vehicle_t::mode_driving;
    vehicle.place_on_curve(t);
    if (vehicle.ahead != none)
        vehicle.target_speed = std::min(vehicle.target_speed, get_vehicle(vehicle.ahead).speed);
    vehicle.speed = vehicle.target_speed;
    vehicle.physics_position = vehicle.position;
    vehicle.physics_rotation = vehicle.rotation;

    core_ctrl_u* owner = controller;
    const vec3_t camera = owner ? owner->get_camera_position() : vec3_t{0.0f, 0.0f, 0.0f};
    const vec3_t player = owner ? owner->get_player_position() : vec3_t{0.0f, 0.0f, 0.0f};
    const vec3_t& at = vehicle.physics_position;
    if (vec3_t::length_squared(at - camera) < spawn_min_view_sq)
        vehicle.remove = 1;
    if (vec3_t::length_squared(at - player) < spawn_min_actor_sq)
        vehicle.remove = 1;
    if (vehicle.behind != none && get_vehicle(vehicle.behind).lane_change_active)
        vehicle.remove = 1;

    const core_camera_u* view = owner ? owner->get_active_camera() : nullptr;
    if (!vehicle.remove && view) {
        const float radius = 0.5f * std::max({vehicle.size.x, vehicle.size.y, vehicle.size.z});
        if (view->is_sphere_visible(sphere_t{at, radius})) {
            const vec3_t half = vehicle.direction * (0.5f * vehicle.size.z);
            const vec3_t up{0.0f, vehicle.size.y, 0.0f};
            const vec3_t points[3] = {at, at + half + up, at - half + up};
            physics_scene_t* scene = owner->physics_scene.get();
            for (const vec3_t& point : points) {
                if (!scene || !spawn_point_hidden(*scene, camera, point, radius)) {
                    vehicle.remove = 1;
                    break;
                }
            }
        }
    }

    if (vehicle.trailer && !vehicle.remove) {
        placement_t placement;
        placement.position = at + quat_rotate_vector(vehicle.rotation, vec3_t{0.0f, 0.0f, trailer_behind});
        placement.orientation = vehicle.rotation;
        vehicle.trailer->set_placement(placement);
        if (owner)
            owner->queue_collision_area(placement.position,
                                        vec3_t{trailer_collision_extent, trailer_collision_extent,
                                               trailer_collision_extent});
        vehicle.trailer->connect(nullptr, at + quat_rotate_vector(vehicle.rotation, vehicle.hitch_offset));
        const float length = std::sqrt(std::max(vehicle.length_sq, 0.0f)) + trailer_length(*vehicle.trailer.get());
        vehicle.length_sq = length * length;
    }

    if (!vehicle.remove) {
        const float gap_sq = settings.car_spawn_gap * settings.car_spawn_gap;
        for (uint32_t i = 0; i < active_count && !vehicle.remove; ++i) {
            if (active[i] == index)
                continue;
            const core_traffic_vehicle_t& other = get_vehicle(active[i]);
            if (other.lane == vehicle.lane && vec3_t::length_squared(other.physics_position - at) < gap_sq)
                vehicle.remove = 1;
        }
        const float spacing_sq = settings.trailer_spawn_spacing * settings.trailer_spawn_spacing;
        for (physics_trailer_traffic_u* other : trailers) {
            if (!other || other == vehicle.trailer.get())
                continue;
            if (vec3_t::length_squared(other->get_placement().position - at) < spacing_sq)
                vehicle.remove = 1;
        }
    }

    if (vehicle.remove) {
        unlink_vehicle(index);
        despawn_vehicle(index);
        return none;
    }
    return index;
}

}  // namespace zarel
