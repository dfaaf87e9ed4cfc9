// The player's truck written into the traffic's last record, the way the
// traffic vehicles see it: where it is, how fast it goes, its blinkers, and
// the front, middle and rear of the truck and of each coupled trailer with
// their lanes, which the vehicles behind yield to.
#include <algorithm>
#include <iterator>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/actors/game_traffic.h"
#include "game/actors/game_vehicles.h"
#include "game/management/game_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/vehicle/physics_vehicle.h"

namespace zarel {

namespace {

// The midpoint of a trailer's last two wheels: where its rear swings about.
vec3_t rear_axle_point(const vehicle_shared_u& trailer)
{
    const uint32_t wheels = trailer.get_wheel_count();
    if (wheels < 2)
        return trailer.get_placement().position;
    const vec3_t a = trailer.get_history_wheel_placement(wheels - 2).position;
    const vec3_t b = trailer.get_history_wheel_placement(wheels - 1).position;
    return (a + b) * 0.5f;
}

// The coupled trailers, the one on the truck's hook first, into the
// caller's list: kept from frame to frame, it is not made anew each time.
void list_coupled_trailers(const game_actor_u& actor, std::vector<const physics_trailer_u*>& chain)
{
    chain.clear();
    const game_trailer_actor_u* first = actor.trailer.get();
    if (!first || !first->is_live() || !first->is_attached())
        return;
    chain.push_back(first);
    if (!first->is_train)
        return;
    if (const auto* train = static_cast<const trailer_train_actor_u*>(first); !train->train_broken)
        for (uint32_t i = 0; i < train->further.count(); ++i)
            if (const game_trailer_actor_u* next = train->further.at(i))
                chain.push_back(next);
}

}  // namespace

void traffic_u::update_actor_traffic_vehicle()
{
    if (slot_count == 0)
        return;
    core_traffic_vehicle_t& record = get_vehicle(actor_slot());
    const auto* game = dynamic_cast<const game_ctrl_u*>(controller);
    const game_actor_u* actor = game ? game->actor.get() : nullptr;
    const physics_vehicle_u* truck = actor && actor->is_live() ? actor->truck.get() : nullptr;
    if (!truck) {
        for (obstacle_info_t& obstacle : record.obstacles)
            obstacle = obstacle_info_t{};
        return;
    }
    kdop_item_u* item = actor->ground_item.get();
    if (item && !item->is_live())
        item = nullptr;
    const placement_t placement = truck->get_placement();
    record.current_item.assign(item);
    record.position = placement.position;
    record.rotation = placement.orientation;
    record.physics_position = placement.position;
    record.physics_rotation = placement.orientation;
    record.direction = quat_rotate_vector(placement.orientation, {0.0f, 0.0f, -1.0f});
    record.indicators[core_traffic_vehicle_t::indicator_left] = actor->left_signal ? 1 : 0;
    record.indicators[core_traffic_vehicle_t::indicator_right] = actor->right_signal ? 1 : 0;
    record.speed = record.target_speed = truck->speed;
    record.wheel_positions.resize(4);
    for (uint32_t i = 0; i < 4; ++i)
        record.wheel_positions[i] =
            i < truck->get_wheel_count() ? truck->get_wheel_placement(i).position : placement.position;

    std::vector<const physics_trailer_u*>& trailers = actor_trailers_;
    list_coupled_trailers(*actor, trailers);
    if (record.obstacles.size() != trailers.size() + 1)
        record.obstacles.assign(trailers.size() + 1, obstacle_info_t{});
    auto lane_at = [&](const kdop_item_u* on, const vec3_t& point) {
        return on && controller ? controller->lane_offset_at(on, point) : 0.0f;
    };

    obstacle_info_t& own = record.obstacles[0];
    const vec3_t half = quat_rotate_vector(placement.orientation, {0.0f, 0.0f, -0.5f * truck->get_box_size().z});
    own.points[0] = placement.position + half;
    own.points[1] = placement.position;
    own.points[2] = placement.position - half;
    if (item && controller)
        controller->lane_offsets_at(item, own.points, 3, own.lanes);
    else
        std::fill(std::begin(own.lanes), std::end(own.lanes), 0.0f);
    own.item.assign(item);
    own.flags = obstacle_info_t::first_valid | obstacle_info_t::third_valid;

    for (size_t i = 0; i < trailers.size(); ++i) {
        const obstacle_info_t& before = record.obstacles[i];
        obstacle_info_t& next = record.obstacles[i + 1];
        kdop_item_u* below = find_item_below(trailers[i]->get_placement().position);
        next.points[0] = before.points[2];
        next.lanes[0] = before.lanes[2];
        next.points[2] = rear_axle_point(*trailers[i]);
        next.lanes[2] = lane_at(below, next.points[2]);
        next.item.assign(below);
        next.flags = obstacle_info_t::third_valid;
    }
    if (item && item->get_type() == KIT_road)
        record.lane = core_traffic_vehicle_t::round_lane(own.lanes[1]);
}

}  // namespace zarel
