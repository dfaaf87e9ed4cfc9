// The game's own traffic filling the sample world around the truck: the
// program started at the main menu, "preview sample" loads the drive, the
// clock is set, and the controller's frames spawn and drive the vehicles.
// Each new vehicle is checked against what the manager held in the frame
// before it appeared: its spawn's distance to the camera and to the truck,
// and the density of its road before the spawn. At noon the loop and the
// city road south of the crossroads fill (the city road's middle, where a
// vehicle on its empty lane spawns, lies 248 m from the camera at the
// truck's start, just beyond the location's 240 m), and vehicles drive
// across the crossroads quietly; at night the traffic stops growing once
// too few of its slots are free, below what the roads held at noon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/menu_ctrl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/vehicle/physics_trailer_traffic.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/temp_folder.h"
#include "support/traffic_chains.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/log.h"

namespace zarel {
// Named apart: the test files of a folder compile together.
namespace sample_traffic_spawn {
namespace {

using test::drive;
using test::step_until;

constexpr float frame_seconds = 0.05f;
constexpr int frames_per_minute = 1200;
// How long the night's traffic must stay at its cap once it reached it.
constexpr int frames_held_at_cap = 400;
// The road densities the spawn keeps to: one vehicle per 200 m of lane, one
// per 450 m on a road whose first item is marked for little traffic.
constexpr float density_limit = 1.0f / 200.0f;
constexpr float low_traffic_density_limit = 1.0f / 450.0f;
constexpr uint32_t low_traffic_flag = 0x800000;

float group_limit(const core_traffic_u::road_group_t& group)
{
    const core_road_item_u* first = group.items.empty() ? nullptr : group.items[0].get();
    return first && (first->item_flags & low_traffic_flag) ? low_traffic_density_limit : density_limit;
}

const core_road_item_u* road_of(const core_traffic_vehicle_t& vehicle)
{
    return dynamic_cast<const core_road_item_u*>(vehicle.current_item.get());
}

// What the manager held before a frame: who was where, how full each road
// was once the vehicles marked for removal are gone (the frame's first
// pass, before its spawn attempt), and where the camera and truck stood.
struct before_frame_t {
    std::map<uint32_t, vec3_t> positions;
    std::map<uint32_t, uint32_t> road_counts;
    uint32_t free_at_spawn = 0;
    vec3_t camera;
    vec3_t player;

    before_frame_t(core_traffic_u& traffic, const game_ctrl_u& controller)
    {
        camera = controller.get_camera_position();
        player = controller.get_player_position();
        for (const core_traffic_u::road_group_t& group : traffic.road_groups)
            road_counts[group.road_id] = group.vehicle_count;
        free_at_spawn = traffic.free_count;
        for (uint32_t i = 0; i < traffic.active_count; ++i) {
            const core_traffic_vehicle_t& vehicle = traffic.get_vehicle(traffic.active[i]);
            positions[traffic.active[i]] = vehicle.position;
            if (!vehicle.remove)
                continue;
            ++free_at_spawn;
            if (const core_road_item_u* road = road_of(vehicle); road && road_counts[road->chain_id] > 0)
                --road_counts[road->chain_id];
        }
    }
};

// The loop's road id; the city roads have their own.
constexpr uint32_t loop_road_id = 0;
// Farther than this between two sightings on the crossroads, whose nodes
// are 15 m from its middle, a vehicle has driven across it.
constexpr float across_crossroads = 20.0f;
// A trailer's chassis stays within its own length and the truck's of
// the truck's middle while it is towed.
constexpr float towed_reach = 25.0f;

// One vehicle that appeared in a frame.
struct spawn_t {
    uint32_t slot = 0;
    uint32_t road_id = 0;
    bool on_road = false;
};

// The vehicles that are new after the frame: a slot that was free, or one
// that was taken back and given out again in the frame (it stands far from
// where its slot's vehicle was). Every one is checked against its spawn's
// limits; a frame spawns at most one.
std::vector<spawn_t> check_new_vehicles(core_traffic_u& traffic, const game_ctrl_u& controller,
                                        const before_frame_t& before)
{
    std::vector<spawn_t> spawns;
    const vec3_t camera = controller.get_camera_position();
    const vec3_t player = controller.get_player_position();
    for (uint32_t i = 0; i < traffic.active_count; ++i) {
        const uint32_t slot = traffic.active[i];
        const core_traffic_vehicle_t& vehicle = traffic.get_vehicle(slot);
        // The frame moved it on from its spawn by at most a frame at its
        // speed; the camera and the truck moved too.
        const float moved = vehicle.speed * frame_seconds + 0.5f;
        auto was = before.positions.find(slot);
        if (was != before.positions.end() && vec3_t::length(vehicle.position - was->second) <= moved + 5.0f)
            continue;
        spawn_t spawn{slot};
        const float camera_slack = moved + vec3_t::length(camera - before.camera);
        const float player_slack = moved + vec3_t::length(player - before.player);
        const float near_camera = std::min(vec3_t::length(vehicle.position - camera),
                                           vec3_t::length(vehicle.position - before.camera));
        const float near_player = std::min(vec3_t::length(vehicle.position - player),
                                           vec3_t::length(vehicle.position - before.player));
        EXPECT_GE(near_camera + camera_slack, std::sqrt(traffic.spawn_min_view_sq)) << "slot " << slot;
        EXPECT_GE(near_player + player_slack, std::sqrt(traffic.spawn_min_actor_sq)) << "slot " << slot;
        if (const core_road_item_u* road = road_of(vehicle)) {
            spawn.on_road = true;
            spawn.road_id = road->chain_id;
            const core_traffic_u::road_group_t* group = traffic.find_road_group(road->chain_id);
            EXPECT_NE(group, nullptr) << road->chain_id;
            if (group) {
                auto count = before.road_counts.find(group->road_id);
                const float density =
                    float(count == before.road_counts.end() ? 0 : count->second) / group->total_lane_length;
                EXPECT_LE(density, group_limit(*group)) << "road " << group->road_id << " slot " << slot;
            }
        }
        spawns.push_back(spawn);
    }
    EXPECT_LE(spawns.size(), 1u);
    return spawns;
}

game_ctrl_u* start_sample_drive(test::game_program_t& program, game_proc_t*& game)
{
    game_ctrl_u* controller = test::start_warmed_sample_preview(program, game, frame_seconds);
    if (!controller || !controller->traffic)
        return nullptr;
    // The crossroads joins the network once its segment is built.
    core_traffic_u& traffic = *controller->traffic.get();
    if (!step_until([&] { return traffic.prefab_entries.size() == 1; }, 3000))
        return nullptr;
    game->time_scale = 1.0f;
    return controller;
}

// Every vehicle taken off and the clock set, so the traffic starts afresh
// at that hour.
void restart_traffic_at(core_traffic_u& traffic, const char* clock)
{
    traffic.enabled = false;
    while (traffic.active_count > 0) {
        traffic.unlink_vehicle(traffic.active[0]);
        traffic.despawn_vehicle(traffic.active[0]);
    }
    ASSERT_TRUE(post_command(command_queue_game, (std::string("g_time set ") + clock).c_str()));
    step_until([] { return false; }, 2);
    traffic.enabled = true;
}

void fill_the_sample_world()
{
    test::recording_handler_t log;
    test::game_program_t program;
    game_proc_t* game = nullptr;
    game_ctrl_u* started = start_sample_drive(program, game);
    ASSERT_NE(started, nullptr);
    game_ctrl_u& controller = *started;
    core_traffic_u& traffic = *controller.traffic.get();
    const kdop_item_u* crossroads = traffic.prefab_entries.front().item.get();
    // The sample location's count, the player's slot besides.
    ASSERT_EQ(traffic.settings.ai_vehicle_count, 24u);

    // At night a spawn waits for three quarters of the 24 AI slots (18) to
    // be free, so at most 7 vehicles drive.
    const uint32_t night_free = (traffic.settings.ai_vehicle_count * 3) / 4;
    ASSERT_EQ(night_free, 18u);
    const uint32_t night_cap = traffic.settings.ai_vehicle_count - night_free + 1;

    // Noon: the roads around the truck fill within a minute.
    restart_traffic_at(traffic, "12:00");
    ASSERT_EQ(controller.get_game_time_minutes() / 60, 12);
    log.messages.clear();
    std::set<uint32_t> spawned_roads;
    uint32_t spawned = 0;
    uint32_t most_active_at_noon = 0;
    uint32_t towed_frames = 0;
    // Where each slot was first seen on the crossroads, and the slots that
    // drove across it. Beyond its far side a vehicle may leave the network
    // (a road not built this far from the truck) and be removed there.
    std::map<uint32_t, vec3_t> on_crossroads;
    std::set<uint32_t> across;
    for (int frame = 0; frame < frames_per_minute; ++frame) {
        const before_frame_t before(traffic, controller);
        if (scheduler_tick() == 0)
            break;
        for (const spawn_t& spawn : check_new_vehicles(traffic, controller, before)) {
            ++spawned;
            on_crossroads.erase(spawn.slot);
            if (spawn.on_road)
                spawned_roads.insert(spawn.road_id);
        }
        for (uint32_t i = 0; i < traffic.active_count; ++i) {
            const uint32_t slot = traffic.active[i];
            const core_traffic_vehicle_t& vehicle = traffic.get_vehicle(slot);
            if (vehicle.current_item.get() != crossroads)
                continue;
            auto first = on_crossroads.emplace(slot, vehicle.position).first;
            if (vec3_t::length(vehicle.position - first->second) > across_crossroads)
                across.insert(slot);
        }
        most_active_at_noon = std::max(most_active_at_noon, traffic.active_count);
        // A towed trailer keeps up with its truck rather than hanging where
        // it was hitched.
        for (uint32_t i = 0; i < traffic.active_count; ++i) {
            const core_traffic_vehicle_t& vehicle = traffic.get_vehicle(traffic.active[i]);
            const physics_trailer_traffic_u* towed = vehicle.trailer.get();
            if (!towed || !towed->is_attached() || !towed->chassis_body)
                continue;
            ++towed_frames;
            const vec3_t at = physics_actor_world_placement(towed->chassis_body.get()).position;
            EXPECT_LT(vec3_t::length(at - vehicle.position), towed_reach) << "frame " << frame;
        }
        if (std::string fault = test::traffic_chain_fault(traffic); !fault.empty()) {
            ADD_FAILURE() << "frame " << frame << ": " << fault;
            break;
        }
        // Everything the noon minute is to show has happened: the rest of
        // the minute would only repeat it.
        const bool city_spawn = std::any_of(spawned_roads.begin(), spawned_roads.end(),
                                            [](uint32_t id) { return id != loop_road_id; });
        if (spawned_roads.count(loop_road_id) && city_spawn && !across.empty() && most_active_at_noon > night_cap)
            break;
    }
    // A road may end one vehicle above its limit: the limit is tested
    // before the spawn.
    for (const core_traffic_u::road_group_t& group : traffic.road_groups)
        EXPECT_LE(float(group.vehicle_count), group_limit(group) * group.total_lane_length + 1.0f) << group.road_id;
    // Within the minute: vehicles on the loop and on the city road, and at
    // least one across the crossroads; more than the night allows.
    EXPECT_GT(spawned, 0u);
    EXPECT_TRUE(spawned_roads.count(loop_road_id)) << "nothing spawned on the loop";
    EXPECT_TRUE(std::any_of(spawned_roads.begin(), spawned_roads.end(),
                            [](uint32_t id) { return id != loop_road_id; }))
        << "nothing spawned on the city road";
    EXPECT_FALSE(across.empty()) << "nobody drove across the crossroads";
    std::printf("[traffic spawn] noon: %u vehicle-frames of towed trailers\n", towed_frames);
    // Nothing to warn of: the solver's degenerate-contact notice had two
    // causes, a wreck's trailer dragging on behind it and the crossroads'
    // corner ground folded over the roads' (faces stacked on one spot).
    for (const auto& [text, level] : log.messages)
        EXPECT_TRUE(level == LOG_INFO || level == LOG_TRACE) << text;
    std::printf("[traffic spawn] noon: %u spawned (%zu roads), at most %u active, %zu across the "
                "crossroads\n",
                spawned, spawned_roads.size(), most_active_at_noon, across.size());

    // Two at night: the roads took more than the night's 7 at noon, so it
    // is the rule that holds the traffic at 7.
    restart_traffic_at(traffic, "02:00");
    ASSERT_EQ(controller.get_game_time_minutes() / 60, 2);
    uint32_t most_active = 0;
    spawned = 0;
    int held_until = frames_per_minute;
    for (int frame = 0; frame < held_until; ++frame) {
        const before_frame_t before(traffic, controller);
        if (scheduler_tick() == 0)
            break;
        for (const spawn_t& spawn : check_new_vehicles(traffic, controller, before)) {
            ++spawned;
            EXPECT_GE(before.free_at_spawn, night_free) << "slot " << spawn.slot << " frame " << frame;
        }
        most_active = std::max(most_active, traffic.active_count);
        if (most_active == night_cap)
            held_until = std::min(held_until, frame + frames_held_at_cap);
    }
    EXPECT_GT(most_active_at_noon, night_cap);
    EXPECT_GT(spawned, 0u);
    EXPECT_EQ(most_active, night_cap);
    std::printf("[traffic spawn] night: %u spawned, at most %u active\n", spawned, most_active);
    program.stop();
}

TEST(game_traffic_spawn_death, the_sample_world_fills_around_the_truck_by_day_and_less_at_night)
{
    test::expect_drive_in_child([] { fill_the_sample_world(); });
}

}  // namespace
}  // namespace sample_traffic_spawn
}  // namespace zarel

