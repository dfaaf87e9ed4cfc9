// Traffic the camera left far behind is taken off the roads: in the sample
// drive the traffic fills around the truck, then the developer camera
// climbs 800 m straight up, and every vehicle, each more than 750 m from
// it now, is gone in the next frame, quietly.
#include <gtest/gtest.h>

#include <set>

#include "game/actors/game_actor.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "system/log.h"
#include "system/process.h"

namespace zarel {
// Named apart: the test files of a folder compile together.
namespace traffic_far_removal {
namespace {

using test::step_until;

constexpr float removal_distance = 750.0f;
constexpr float climb = 800.0f;

void vehicles_far_from_the_camera_leave_the_roads()
{
    test::recording_handler_t log;
    test::game_program_t program;
    game_proc_t* game = nullptr;
    game_ctrl_u* started = test::start_warmed_sample_preview(program, game, 0.05);
    ASSERT_NE(started, nullptr);
    game_ctrl_u& controller = *started;
    ASSERT_TRUE(controller.traffic && controller.actor && controller.actor->cameras);
    core_traffic_u& traffic = *controller.traffic.get();
    game->time_scale = 1.0f;
    // A few vehicles on the roads, all of them within reach of the camera
    // behind the truck: the sample map is smaller than the distance.
    ASSERT_TRUE(step_until([&] { return traffic.active_count >= 2; }, 3000));
    std::set<uint32_t> before;
    for (uint32_t i = 0; i < traffic.active_count; ++i) {
        const core_traffic_vehicle_t& vehicle = traffic.get_vehicle(traffic.active[i]);
        EXPECT_LT(vec3_t::length(vehicle.physics_position - controller.get_camera_position()), removal_distance);
        before.insert(traffic.active[i]);
    }

    // The developer camera takes the truck's camera's place (starting at
    // the truck once the switch is done), then climbs.
    camera_manager_u& cameras = *controller.actor->cameras;
    controller.actor->set_camera_mode(camera_manager_u::developer_mode);
    ASSERT_TRUE(step_until([&] { return cameras.current_mode == camera_manager_u::developer_mode &&
                                        cameras.blend_state == camera_manager_u::blend_done; },
                           100));
    core_camera_u* camera = controller.get_active_camera();
    ASSERT_NE(camera, nullptr);
    camera->move_by({0.0f, climb, 0.0f});
    log.messages.clear();
    // The next frame measures every vehicle from up there.
    ASSERT_NE(scheduler_tick(), 0u);
    const vec3_t above = controller.get_camera_position();
    ASSERT_GT(above.y, climb - 1.0f);
    // A slot still taken holds a vehicle spawned since, within reach of the
    // camera; none of those that drove below is left.
    for (uint32_t i = 0; i < traffic.active_count; ++i) {
        const uint32_t slot = traffic.active[i];
        const float distance = vec3_t::length(traffic.get_vehicle(slot).physics_position - above);
        EXPECT_LE(distance, removal_distance) << "slot " << slot << (before.count(slot) ? " (from below)" : "");
    }
    EXPECT_EQ(log.above_info(), std::vector<std::string>{});
    program.stop();
}

TEST(game_traffic_removal_death, vehicles_beyond_750_m_of_the_camera_leave_the_roads)
{
    test::expect_drive_in_child([] { vehicles_far_from_the_camera_leave_the_roads(); });
}

}  // namespace
}  // namespace traffic_far_removal
}  // namespace zarel
