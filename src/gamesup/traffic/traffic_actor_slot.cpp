// The player's truck as the traffic sees it: the last record of the table,
// kept registered with the items it drives on so that the junctions and the
// vehicles behind it take it into account, but never put into a chain.
#include <cmath>
#include <cstdlib>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/traffic_random.h"

namespace zarel {

namespace {

constexpr float below_ray_rise = 1.0f;
constexpr float below_ray_length = 5.0f;
constexpr int32_t below_ray_mask = 24;
// The collision groups of the map items' shapes.
constexpr uint32_t item_group_first = 13;
constexpr uint32_t item_group_last = 20;

}  // namespace

void core_traffic_u::reset_vehicle(core_traffic_vehicle_t& vehicle)
{
    vehicle.reset();
    // Drawn as a fraction, so that it stays in [0, 1] whatever the
    // generator's range.
    vehicle.temper = rng ? traffic_random_fraction(*rng) : 0.5f;
}

kdop_item_u* core_traffic_u::find_item_below(const vec3_t& position) const
{
    core_ctrl_u* owner = controller;
    physics_scene_t* scene = owner ? owner->physics_scene.get() : nullptr;
    if (!scene)
        return nullptr;
    physics_ray_collision_t hit;
    const vec3_t origin = position + vec3_t{0.0f, below_ray_rise, 0.0f};
    if (!physics_scene_ray_test(*scene, below_ray_mask, origin, {0.0f, -1.0f, 0.0f}, below_ray_length, hit))
        return nullptr;
    const physics_shape_t* shape = hit.shape;
    if (!shape || shape->group < item_group_first || shape->group > item_group_last)
        return nullptr;
    // Those groups are the segments' shapes, whose owner is their item.
    return static_cast<kdop_item_u*>(const_cast<void*>(shape->owner));
}

void core_traffic_u::refresh_actor_slot()
{
    core_traffic_vehicle_t& actor = get_vehicle(actor_slot());
    kdop_item_u* const old_item = actor.current_item.get();
    update_actor_traffic_vehicle();
    kdop_item_u* item = actor.current_item.get();
    if (item != old_item && old_item)
        old_item->ai_release_vehicle(&actor);
    if (!item || !item->is_live())
        return;
    if (item->get_type() == KIT_prefab) {
        item->ai_announce_vehicle(&actor);
        return;
    }
    if (item->get_type() != KIT_road)
        return;
    auto* road = static_cast<core_road_item_u*>(item);
    const int32_t n = std::abs(actor.lane);
    // The lane tables end at lane 4: a truck on a wider road is off the
    // traffic's roads as much as one between the lanes.
    if (actor.lane == 0 || n > road->lane_count() || n > max_lane) {
        item->ai_release_vehicle(&actor);
        actor.route[0] = actor.route[1] = actor.route[2] = actor.route[3] = 0;
        actor.current_item.reset();
        actor.lane = 0;
        actor.ahead = actor.behind = none;
        return;
    }
    if (item == old_item && !actor.has_route_code())
        return;
    item->ai_precache_vehicle(&actor);
    item->ai_announce_vehicle(&actor);
    actor.ahead = actor.behind = none;
    if (!actor.has_route_code())
        return;
    road_group_t* group = find_road_group(road->chain_id);
    const node_item_u* exit = actor.next_node.get();
    if (!group || !exit)
        return;
    // The junction's rules need to know who drives in front of the truck
    // and who behind it: the nearest vehicle of the item nearer the exit.
    const vec3_t exit_position = exit->position_metres();
    const float own = vec3_t::length_squared(exit_position - actor.position);
    const chain_t& chain = group->lanes[actor.lane + max_lane];
    uint32_t found = none;
    float found_dist = -1.0f;
    uint32_t steps = 0;
    for (uint32_t at = chain.head; at != none && steps < slot_count; ++steps) {
        const core_traffic_vehicle_t& other = get_vehicle(at);
        if (other.current_item.get() == item) {
            const float d = vec3_t::length_squared(exit_position - other.position);
            if (d < own && d > found_dist) {
                found = at;
                found_dist = d;
            }
        }
        at = other.behind;
    }
    if (found != none) {
        actor.ahead = found;
        actor.behind = get_vehicle(found).behind;
    } else {
        actor.behind = chain.head;
    }
}

}  // namespace zarel
