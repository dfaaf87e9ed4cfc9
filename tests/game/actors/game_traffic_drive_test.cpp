// The game's traffic on the sample map: the program started at the main
// menu, "preview sample" loads the drive, and its traffic holds the sample
// world's roads and crossroads as their segments are built. A vehicle put
// on the loop drives the loop's items in order, crosses the crossroads on
// the curve its lane enters by and the curves drawn after it, and leaves
// onto the road the last curve ends at: a city road ends at a dead end, and
// a road not in the network takes no vehicle; either way it is taken off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/actors/game_traffic.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/menu_ctrl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/temp_folder.h"
#include "support/traffic_chains.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "zlcore/math/mt_random.h"

namespace zarel {
namespace {

using test::drive;
using test::step_until;

constexpr uint32_t no_vehicle = core_traffic_u::none;
constexpr float held_speed = 20.0f;
constexpr float frame_seconds = 0.05f;

bool on_lane_chain(core_traffic_u& traffic, const core_road_item_u* road, int32_t lane, uint32_t index)
{
    const core_traffic_u::chain_t* chain = traffic.road_lane(road->chain_id, lane);
    for (uint32_t at = chain ? chain->head : no_vehicle; at != no_vehicle; at = traffic.get_vehicle(at).behind)
        if (at == index)
            return true;
    return false;
}

// One place a vehicle was on: the item, and the lane or curve on it.
struct driven_t {
    const kdop_item_u* item = nullptr;
    int32_t lane = 0;
    bool operator==(const driven_t&) const = default;
};

// What one vehicle did, frame by frame, until it was taken off or came
// from the crossroads onto `again`.
struct drive_log_t {
    std::vector<driven_t> places;
    // The curve the crossroads drew for the vehicle while it came up to it.
    int32_t drawn_curve = -1;
    // Where it was last seen before it was taken off.
    float last_distance = 0.0f;
    float last_curve_length = 0.0f;
    const kdop_item_u* last_item = nullptr;
    bool taken_off = false;
    std::string chain_fault;
};

drive_log_t drive_vehicle(core_traffic_u& traffic, uint32_t index, const kdop_item_u* crossroads,
                          const kdop_item_u* again)
{
    drive_log_t log;
    core_traffic_vehicle_t& vehicle = traffic.get_vehicle(index);
    log.places.push_back({vehicle.current_item.get(), vehicle.lane});
    auto came_round = [&] {
        const size_t n = log.places.size();
        return n >= 2 && log.places[n - 2].item == crossroads && log.places[n - 1].item == again;
    };
    for (int frame = 0; frame < 8000 && !came_round(); ++frame) {
        if (vehicle.current_item.get() != crossroads && vehicle.next_curve >= 0)
            log.drawn_curve = vehicle.next_curve;
        log.last_distance = vehicle.distance;
        log.last_curve_length = vehicle.curve_length;
        log.last_item = vehicle.current_item.get();
        // The items' advance is under test: each frame starts at the held
        // speed on the lane it has, whatever the drive step and the lane
        // decision made of the frame before.
        vehicle.speed = held_speed;
        vehicle.lane_change_cooldown = 1.0f;
        traffic.update(frame_seconds);
        if (std::string fault = test::traffic_chain_fault(traffic); !fault.empty() && log.chain_fault.empty())
            log.chain_fault = "frame " + std::to_string(frame) + ": " + fault;
        if (traffic.active_count == 0) {
            log.taken_off = true;
            break;
        }
        const driven_t now{vehicle.current_item.get(), vehicle.lane};
        if (!(now == log.places.back()))
            log.places.push_back(now);
    }
    return log;
}

// A fresh vehicle on the road's lane at t, at the held speed.
uint32_t put_vehicle(core_traffic_u& traffic, core_road_item_u* road, int32_t lane, float t)
{
    const uint32_t index = traffic.spawn_vehicle(false);
    if (index == no_vehicle)
        return index;
    core_traffic_vehicle_t& vehicle = traffic.get_vehicle(index);
    traffic.link_vehicle_to_road(vehicle, road, lane, t);
    road->ai_fill_vehicle_offsets(&vehicle);
    road->ai_precache_vehicle(&vehicle);
    vehicle.distance = vehicle.curve_length * t;
    road->ai_advance_vehicle(&vehicle, 0.0f);
    vehicle.speed = vehicle.target_speed = held_speed;
    return index;
}

void drive_around_the_loop()
{
    test::recording_handler_t log;
    test::game_program_t program;
    game_proc_t* game = nullptr;
    game_ctrl_u* started = test::start_warmed_sample_preview(program, game, 0.05);
    ASSERT_NE(started, nullptr);
    game_ctrl_u& controller = *started;
    ASSERT_TRUE(controller.traffic);
    core_traffic_u& traffic = *controller.traffic.get();
    EXPECT_EQ(controller.get_traffic(), &traffic);

    // The roads and the crossroads join as their segments are built around
    // the view, a few of them at a time: every group is one of the sample
    // world's three road ids (the sixteen loop roads, each city road), its
    // items listed from the last along the road to the first. The
    // crossroads, 300 m from the truck, is in the view's reach.
    int steps = 0;
    ASSERT_TRUE(step_until([&] { return ++steps, traffic.prefab_entries.size() == 1; }, 3000));
    EXPECT_LE(traffic.road_groups.size(), 3u);
    const core_traffic_u::road_group_t* loop = nullptr;
    for (const core_traffic_u::road_group_t& group : traffic.road_groups) {
        EXPECT_LE(group.road_id, 2u);
        if (group.road_id == 0)
            loop = &group;
        else
            EXPECT_EQ(group.items.size(), 1u) << group.road_id;
        for (size_t i = 1; i < group.items.size(); ++i)
            EXPECT_TRUE(traffic.is_reachable(group.items[i].get(), group.items[i - 1].get(), true));
    }
    ASSERT_NE(loop, nullptr);
    ASSERT_LE(loop->items.size(), 16u);
    // The whole loop by its nodes, from the road that leaves the crossroads.
    core_road_item_u* first = loop->items.back().get();
    for (int guard = 0; guard < 32; ++guard) {
        auto* before = dynamic_cast<core_road_item_u*>(first->start_node()->backward_item.get());
        if (!before)
            break;
        first = before;
    }
    std::vector<const kdop_item_u*> loop_roads;
    for (core_road_item_u* road = first; road && loop_roads.size() < 32;
         road = dynamic_cast<core_road_item_u*>(road->end_node()->forward_item.get()))
        loop_roads.push_back(road);
    ASSERT_EQ(loop_roads.size(), 16u);
    for (const link_ptr_t<core_road_item_u>& item : loop->items)
        EXPECT_NE(std::find(loop_roads.begin(), loop_roads.end(), item.get()), loop_roads.end());
    auto* crossroads = dynamic_cast<core_prefab_item_u*>(first->start_node()->backward_item.get());
    ASSERT_NE(crossroads, nullptr);
    ASSERT_EQ(traffic.prefab_entries.front().item.get(), crossroads);
    auto* last_road = const_cast<core_road_item_u*>(static_cast<const core_road_item_u*>(loop_roads.back()));
    ASSERT_EQ(last_road->end_node()->forward_item.get(), crossroads);

    // A vehicle at the start of the loop's lane 1, held at 20 m/s. Where a
    // crossroads curve has a choice of curves after it, the choice is the
    // engine's generator's: it is seeded.
    rand_seed(87);
    // The one vehicle alone: nothing spawns around it.
    traffic.enabled = false;
    while (traffic.active_count > 0) {
        traffic.unlink_vehicle(traffic.active[0]);
        traffic.despawn_vehicle(traffic.active[0]);
    }
    log.messages.clear();
    const uint32_t index = put_vehicle(traffic, first, 1, 0.0f);
    ASSERT_NE(index, no_vehicle);
    const drive_log_t driven = drive_vehicle(traffic, index, crossroads, first);
    EXPECT_EQ(driven.chain_fault, "");

    // Every loop road in order on lane 1, then the crossroads.
    ASSERT_GE(driven.places.size(), loop_roads.size() + 1);
    for (size_t i = 0; i < loop_roads.size(); ++i)
        EXPECT_EQ(driven.places[i], (driven_t{loop_roads[i], 1})) << i;
    size_t at = loop_roads.size();
    // Onto the crossroads by the curve lane 1 enters by at the last loop
    // road's end, then along the curves drawn after it.
    std::vector<int32_t> curves;
    for (; at < driven.places.size() && driven.places[at].item == crossroads; ++at)
        curves.push_back(driven.places[at].lane);
    ASSERT_FALSE(curves.empty());
    core_traffic_vehicle_t arriving;
    arriving.lane = 1;
    arriving.next_node.assign(last_road->end_node());
    EXPECT_EQ(curves.front(), crossroads->entry_curve(arriving));
    // The route planned on the way up names the curve after the entry
    // curve, or the entry curve where nothing comes after it.
    EXPECT_EQ(driven.drawn_curve, curves.size() > 1 ? curves[1] : curves.front());
    // Out at the end of the last curve, when the road it leaves onto is in
    // the network: the far city road may lie beyond the view, its segment
    // not built or not yet ready.
    core_prefab_item_u::lane_exit_t exit;
    const bool exit_built = crossroads->exit_of(curves.back(), exit);
    const auto* exit_road = exit_built ? dynamic_cast<const core_road_item_u*>(exit.item) : nullptr;
    const core_traffic_u::road_group_t* exit_group = exit_road ? traffic.find_road_group(exit_road->chain_id) : nullptr;
    const bool exit_joined =
        exit_group && std::any_of(exit_group->items.begin(), exit_group->items.end(),
                                  [&](const link_ptr_t<core_road_item_u>& item) { return item.get() == exit_road; });
    const bool back_on_loop = exit_joined && exit.item == loop_roads.front();
    if (!exit_joined) {
        // Taken off where the curve ends.
        EXPECT_EQ(driven.places.size(), at);
        EXPECT_TRUE(driven.taken_off);
        EXPECT_EQ(driven.last_item, crossroads);
        EXPECT_GE(driven.last_distance + held_speed * frame_seconds, driven.last_curve_length);
    } else if (back_on_loop) {
        // Round again: it is on the loop's first road and its lane chain.
        EXPECT_EQ(driven.places[at], (driven_t{exit.item, exit.lane}));
        EXPECT_FALSE(driven.taken_off);
        EXPECT_TRUE(on_lane_chain(traffic, first, exit.lane, index));
    } else {
        // A city road: driven to its dead end and taken off there.
        ASSERT_EQ(driven.places.size(), at + 1);
        EXPECT_EQ(driven.places[at], (driven_t{exit.item, exit.lane}));
        EXPECT_TRUE(driven.taken_off);
        EXPECT_EQ(driven.last_item, exit.item);
        EXPECT_GE(driven.last_distance + held_speed * frame_seconds, driven.last_curve_length);
    }
    if (driven.taken_off) {
        EXPECT_EQ(traffic.active_count, 0u);
        for (const core_traffic_u::road_group_t& group : traffic.road_groups)
            EXPECT_EQ(group.vehicle_count, 0u) << group.road_id;
        for (const core_traffic_u::prefab_entry_t& entry : traffic.prefab_entries)
            EXPECT_EQ(entry.vehicle_count, 0u);
    }
    std::printf("[traffic drive] crossroads curves");
    for (int32_t curve : curves)
        std::printf(" %d", curve);
    std::printf(", exit %s; %zu road groups after %d frames\n",
                !exit_joined ? "not in the network" : back_on_loop ? "onto the loop" : "onto a city road",
                traffic.road_groups.size(), steps);
    // The player's truck as the traffic sees it: its front and rear tested,
    // each coupled trailer from the rear before it to its own rear axle.
    const core_traffic_vehicle_t& player = traffic.get_vehicle(traffic.actor_slot());
    ASSERT_FALSE(player.obstacles.empty());
    EXPECT_EQ(player.obstacles[0].flags, obstacle_info_t::first_valid | obstacle_info_t::third_valid);
    EXPECT_EQ(player.obstacles[0].points[1].x, player.position.x);
    EXPECT_EQ(player.obstacles[0].points[1].z, player.position.z);
    EXPECT_EQ(player.wheel_positions.size(), 4u);
    for (size_t i = 1; i < player.obstacles.size(); ++i) {
        EXPECT_EQ(player.obstacles[i].flags, obstacle_info_t::third_valid);
        EXPECT_EQ(player.obstacles[i].points[0].x, player.obstacles[i - 1].points[2].x);
        EXPECT_EQ(player.obstacles[i].lanes[0], player.obstacles[i - 1].lanes[2]);
    }
    EXPECT_EQ(log.above_info(), std::vector<std::string>{});
    program.stop();
}

TEST(game_traffic_drive_death, a_vehicle_drives_the_sample_loop_in_order)
{
    test::expect_drive_in_child([] { drive_around_the_loop(); });
}

}  // namespace
}  // namespace zarel
