// A traffic car of the sample drive hit by the player's truck: it becomes a
// wreck with its hazard lights on, rolls out on its four wheels in the
// map's physics world, and once it rests and the truck is more than 10 m
// away it drives a connecting curve back onto its lane and goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/actors/game_actor.h"
#include "game/actors/game_traffic.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/menu_ctrl.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/temp_folder.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/log.h"

namespace zarel {
namespace {

using test::drive;
using test::step_until;

constexpr float solver_frame_seconds = 1.0f / 60.0f;

void drive_a_hit_car_back_onto_its_lane()
{
    test::recording_handler_t log;
    test::game_program_t program;
    game_proc_t* game = nullptr;
    game_ctrl_u* started = test::start_warmed_sample_preview(program, game, 0.05);
    ASSERT_NE(started, nullptr);
    game_ctrl_u& controller = *started;
    ASSERT_TRUE(controller.traffic);
    ASSERT_TRUE(controller.actor && controller.actor->truck);
    core_traffic_u& traffic = *controller.traffic.get();
    ASSERT_TRUE(step_until([&] { return !traffic.road_groups.empty(); }, 3000));

    // The one car alone, standing in the middle of lane 1 of the nearest
    // road item whose middle is at least 40 m from the truck.
    traffic.enabled = false;
    while (traffic.active_count > 0) {
        traffic.unlink_vehicle(traffic.active[0]);
        traffic.despawn_vehicle(traffic.active[0]);
    }
    const vec3_t truck_at = controller.get_player_position();
    core_road_item_u* road = nullptr;
    float nearest_sq = 0.0f;
    for (const core_traffic_u::road_group_t& group : traffic.road_groups)
        for (const link_ptr_t<core_road_item_u>& item : group.items) {
            const vec3_t middle = (item->start_node()->position_metres() + item->end_node()->position_metres()) * 0.5f;
            const float d = vec3_t::length_squared(middle - truck_at);
            if (item->lane_count() >= 1 && d > 1600.0f && (!road || d < nearest_sq)) {
                nearest_sq = d;
                road = item.get();
            }
        }
    ASSERT_NE(road, nullptr);
    log.messages.clear();
    const uint32_t index = traffic.spawn_vehicle(false);
    ASSERT_NE(index, core_traffic_u::none);
    core_traffic_vehicle_t& car = traffic.get_vehicle(index);
    traffic.link_vehicle_to_road(car, road, 1, 0.5f);
    car.place_on_curve(0.5f);
    car.speed = car.target_speed = 0.0f;
    car.physics_position = car.position;
    car.physics_rotation = car.rotation;
    // Where the sample car's wheels are.
    car.wheel_positions = {{-0.75f, 0.35f, -1.3f}, {0.75f, 0.35f, -1.3f}, {-0.75f, 0.35f, 1.3f}, {0.75f, 0.35f, 1.3f}};
    car.wheel_radius = 0.35f;
    traffic.place_vehicle_body(car);
    ASSERT_TRUE(car.body);
    ASSERT_FALSE(car.body_shapes.empty());
    const vec3_t lane_point = car.position;

    // The truck's chassis touches it.
    physics_shape_t* chassis = nullptr;
    for (const std::unique_ptr<physics_shape_t>& shape : controller.actor->truck->chassis_shapes)
        if (shape->group == 1)
            chassis = shape.get();
    ASSERT_NE(chassis, nullptr);
    traffic.on_contact_begin(*car.body_shapes[0], *chassis);
    EXPECT_EQ(car.mode, core_traffic_vehicle_t::mode_crashed);
    EXPECT_TRUE(car.has_hazard_lights());
    EXPECT_EQ(traffic.crash_partners.at(index), traffic.actor_slot());
    EXPECT_LT(car.crash_timer, 6.0f);

    // The drive's traffic and physics, 1/60 s at a time, for at most two
    // minutes of the drive.
    bool had_wheels = false;
    bool recovering = false;
    int frame = 0;
    for (; frame < 7200 && car.mode != core_traffic_vehicle_t::mode_driving; ++frame) {
        traffic.update(solver_frame_seconds);
        controller.physics_server->step(solver_frame_seconds);
        had_wheels = had_wheels || car.wheel_actors.size() == 4;
        recovering = recovering || car.mode == core_traffic_vehicle_t::mode_recovering;
        if (car.mode == core_traffic_vehicle_t::mode_crashed) {
            EXPECT_TRUE(car.has_hazard_lights()) << frame;
        }
        ASSERT_EQ(traffic.active_count, 1u) << frame;
    }
    EXPECT_TRUE(had_wheels);
    EXPECT_TRUE(recovering);
    ASSERT_EQ(car.mode, core_traffic_vehicle_t::mode_driving) << "after " << frame << " frames";
    EXPECT_FALSE(car.has_hazard_lights());
    EXPECT_TRUE(car.wheel_actors.empty());
    EXPECT_TRUE(traffic.crash_partners.empty());
    EXPECT_EQ(car.current_item.get(), road);
    EXPECT_EQ(car.lane, 1);
    EXPECT_EQ(car.body_shapes[0]->group, 6u);
    // Back on the lane, ahead of where it was hit, and going on.
    EXPECT_LT(std::fabs(car.position.y - lane_point.y), 0.5f);
    EXPECT_GT(vec3_t::dot(car.position - lane_point, car.direction), 0.0f);
    const float distance_before = car.distance;
    for (int more = 0; more < 60; ++more) {
        traffic.update(solver_frame_seconds);
        controller.physics_server->step(solver_frame_seconds);
    }
    EXPECT_EQ(car.mode, core_traffic_vehicle_t::mode_driving);
    EXPECT_TRUE(car.current_item.get() != road || car.distance > distance_before);
    EXPECT_EQ(log.above_info(), std::vector<std::string>{});
    program.stop();
}

TEST(game_traffic_crash_death, a_car_hit_by_the_truck_recovers_onto_its_lane)
{
    test::expect_drive_in_child([] { drive_a_hit_car_back_onto_its_lane(); });
}

}  // namespace
}  // namespace zarel
