// The game's traffic on the sample map: the program started at the main
// menu, "preview sample" loads the drive, and its traffic holds the sample
// world's roads and crossroads whose segments the warm-up has built. A
// vehicle put on the loop drives the loop's items in order, and crosses the
// crossroads onto the exit the prefab chooses when the crossroads is built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/actors/game_traffic.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/menu_ctrl.h"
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

void drive_around_the_loop()
{
    test::recording_handler_t log;
    test::game_program_t program;
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = program.start({"-env", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return dynamic_cast<menu_ctrl_u*>(game->active_controller.get()) != nullptr; }, 200));
    ASSERT_TRUE(post_command(command_queue_game, "preview sample"));
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 200));
    game_ctrl_u& controller = *drive(game);
    game->time_scale = 8.0f;
    ASSERT_TRUE(step_until([&] { return !controller.warming; }, 20000));
    ASSERT_TRUE(controller.traffic);
    core_traffic_u& traffic = *controller.traffic.get();
    EXPECT_EQ(controller.get_traffic(), &traffic);

    // The roads and the crossroads join as their segments are built: after
    // the warm-up, those around the truck. Every group is one of the sample
    // world's three road ids (the sixteen loop roads, each city road), its
    // items listed from the last along the road to the first.
    EXPECT_LE(traffic.road_groups.size(), 3u);
    EXPECT_LE(traffic.prefab_entries.size(), 1u);
    const core_traffic_u::road_group_t* loop = nullptr;
    for (const core_traffic_u::road_group_t& group : traffic.road_groups) {
        EXPECT_LE(group.road_id, 2u);
        if (group.road_id == 0)
            loop = &group;
        for (size_t i = 1; i < group.items.size(); ++i)
            EXPECT_TRUE(traffic.is_reachable(group.items[i].get(), group.items[i - 1].get(), true));
    }
    ASSERT_NE(loop, nullptr);
    ASSERT_FALSE(loop->items.empty());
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
    const kdop_item_u* crossroads = first->start_node()->backward_item.get();
    ASSERT_NE(crossroads, nullptr);
    ASSERT_EQ(crossroads->get_type(), KIT_prefab);
    const bool crossroads_built = traffic.find_prefab_entry(crossroads) != nullptr;

    // A vehicle at the start of the loop's lane 1, held at 20 m/s. The
    // crossroads' choice of exit is random: the engine's generator is
    // seeded.
    rand_seed(87);
    // The one vehicle alone: nothing spawns around it.
    traffic.enabled = false;
    while (traffic.active_count > 0) {
        traffic.unlink_vehicle(traffic.active[0]);
        traffic.despawn_vehicle(traffic.active[0]);
    }
    log.messages.clear();
    const uint32_t index = traffic.spawn_vehicle(false);
    ASSERT_NE(index, no_vehicle);
    core_traffic_vehicle_t& vehicle = traffic.get_vehicle(index);
    traffic.link_vehicle_to_road(vehicle, first, 1, 0.0f);
    first->ai_fill_vehicle_offsets(&vehicle);
    first->ai_precache_vehicle(&vehicle);
    first->ai_advance_vehicle(&vehicle, 0.0f);
    vehicle.speed = vehicle.target_speed = held_speed;

    std::vector<const kdop_item_u*> driven = {first};
    bool consistent = true;
    const kdop_item_u* last_item = first;
    for (int frame = 0; frame < 4000 && traffic.active_count > 0 && driven.size() < loop_roads.size() + 2; ++frame) {
        last_item = vehicle.current_item.get() ? vehicle.current_item.get() : last_item;
        // The items' advance is under test: each frame starts at the held
        // speed on the lane it has, whatever the drive step and the lane
        // decision made of the frame before.
        vehicle.speed = held_speed;
        vehicle.lane_change_cooldown = 1.0f;
        traffic.update(frame_seconds);
        consistent = consistent && test::traffic_chain_fault(traffic).empty();
        const kdop_item_u* now = vehicle.current_item.get();
        if (now && now != driven.back())
            driven.push_back(now);
    }
    EXPECT_TRUE(consistent);
    ASSERT_GE(driven.size(), loop_roads.size());
    for (size_t i = 0; i < loop_roads.size(); ++i)
        EXPECT_EQ(driven[i], loop_roads[i]) << i;
    if (crossroads_built) {
        // Across the crossroads and out onto the road of the exit it drew,
        // or, when that road is not in the network (its segment not yet
        // built), taken off at the end of the crossroads' curve.
        ASSERT_GE(driven.size(), loop_roads.size() + 1);
        EXPECT_EQ(driven[loop_roads.size()], crossroads);
        if (driven.size() == loop_roads.size() + 2) {
            const auto* out = dynamic_cast<const core_road_item_u*>(driven.back());
            ASSERT_NE(out, nullptr);
            EXPECT_TRUE(on_lane_chain(traffic, out, vehicle.lane, index));
        } else {
            EXPECT_EQ(last_item, crossroads);
            EXPECT_EQ(traffic.active_count, 0u);
        }
    } else {
        // A crossroads whose segment is not built takes no traffic: the
        // vehicle ends at the loop's last road and is taken off.
        EXPECT_EQ(driven.size(), loop_roads.size());
        EXPECT_EQ(last_item, loop_roads.back());
        EXPECT_EQ(traffic.active_count, 0u);
    }
    std::printf("[traffic drive] %zu road groups, crossroads %s, %zu items driven, exit road %s\n",
                traffic.road_groups.size(), crossroads_built ? "built" : "not built", driven.size(),
                driven.size() == loop_roads.size() + 2 ? "in the network" : "not in the network");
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
    for (const auto& [text, level] : log.messages)
        EXPECT_TRUE(level == LOG_INFO || level == LOG_TRACE) << text;
    program.stop();
}

TEST(game_traffic_drive_death, a_vehicle_drives_the_sample_loop_in_order)
{
    test::expect_drive_in_child([] { drive_around_the_loop(); });
}

}  // namespace
}  // namespace zarel
