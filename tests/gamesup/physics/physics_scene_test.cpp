// The physics layer on a back end that only writes down what it is asked:
// the frame loop, the lists and their messages, phys_info, the world
// helpers, static actors and the joints' spring.
#include "gamesup/physics/physics_scene.h"

#include <gtest/gtest.h>

#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_controller.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_queries.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "render/debug_lines.h"
#include "support/open_draw_context.h"
#include "support/recording_physics.h"
#include "support/temp_folder.h"
#include "system/console.h"
#include "system/log.h"

namespace zarel {
namespace {

using test::recording_actor_t;
using test::recording_scene_t;
using test::recording_server_t;

class physics_layer : public testing::Test {
protected:
    std::vector<std::string>& events() { return server.record.events; }

    test::recording_handler_t log;
    recording_server_t server;
    std::unique_ptr<recording_scene_t> scene = server.create_recording_scene(1.0f);
};

// The loop runs the steps that fit strictly: a frame of exactly one step
// runs none (the next one does), 0.04 s runs two and carries about 0.0067
// s, 1/30 s in single precision runs one (its remainder equals the step).
TEST_F(physics_layer, frames_run_the_steps_that_fit_strictly)
{
    const float step = scene->step_length;
    const struct {
        float frames[2];
        int steps;
        float carried;
    } cases[] = {
        {{step, 0.0f}, 0, step},
        {{step, step}, 1, step},
        {{0.04f, 0.0f}, 2, 0.04f - 2.0f * step},
        {{1.0f / 30.0f, 0.0f}, 1, 1.0f / 30.0f - step},
        {{0.001f, 0.0f}, 0, 0.001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames[0]);
        scene->accumulator = 0.0f;
        events().clear();
        for (float frame : c.frames)
            if (frame > 0.0f)
                scene->frame_step(frame);
        int steps = 0;
        for (const std::string& event : events())
            steps += event.rfind("solver", 0) == 0;
        EXPECT_EQ(steps, c.steps);
        EXPECT_NEAR(scene->accumulator, c.carried, 1e-6f);
    }
    EXPECT_NEAR(0.04f - 2.0f * step, 0.0066667f, 1e-6f);
}

// Per step: the solver, the controller, then each actor in list order its
// post-step, sweep, step listener and damping as its flags say; after the
// steps every actor interpolates at accumulator / step.
TEST_F(physics_layer, each_step_runs_solver_controller_then_the_actors_in_order)
{
    std::unique_ptr<physics_controller_t> controller = scene->new_controller();
    scene->set_controller(controller.get());
    auto first = scene->create_dynamic_actor();
    auto second = scene->create_dynamic_actor();
    auto fixed = scene->create_static_actor();
    first->sweep = true;
    first->damping = true;
    second->set_step_listener([this](physics_actor_t&) { events().push_back("listener a1"); });
    events().clear();
    scene->frame_step(0.04f);
    const std::vector<std::string> one_step = {"solver 0.0166667", "controller", "post_step a0", "sweep a0",
                                               "damping a0", "post_step a1", "listener a1"};
    std::vector<std::string> expected = one_step;
    expected.insert(expected.end(), one_step.begin(), one_step.end());
    const std::string alpha = test::float_text(scene->accumulator / scene->step_length);
    expected.push_back("interpolate a0 " + alpha);
    expected.push_back("interpolate a1 " + alpha);
    EXPECT_EQ(events(), expected);

    controller.reset();
    EXPECT_EQ(scene->controller, nullptr);
}

TEST_F(physics_layer, the_step_length_follows_the_steps_per_second_but_not_back)
{
    scene->set_steps_per_second(60);
    EXPECT_EQ(scene->step_length, 0.016666668f);
    scene->set_step_length(0.01f);
    EXPECT_EQ(scene->step_length, 0.01f);
    EXPECT_EQ(scene->steps_per_second, 60u);
    scene->set_steps_per_second(0);
    scene->frame_step(1.0f);
    EXPECT_TRUE(events().empty()) << "a step of infinite length never fits";
}

// The server lines once, then six lines per scene; only the actors that
// are not static count as dynamic, the awake ones as not sleeping.
TEST_F(physics_layer, phys_info_prints_the_server_then_each_scene)
{
    std::unique_ptr<physics_scene_t> second = server.create_scene(1.0f);
    auto awake = second->create_dynamic_actor();
    awake->set_sleeping(false);
    auto asleep = second->create_dynamic_actor();
    auto fixed = second->create_static_actor();
    auto shapes = std::make_pair(second->create_shape(), second->create_shape());
    shapes.second->disable();
    ASSERT_NE(find_command("phys_info"), nullptr);
    log.messages.clear();
    execute_command("phys_info", -1);
    // The console echoes the line first.
    ASSERT_FALSE(log.messages.empty());
    if (log.messages.front().first == "phys_info")
        log.messages.erase(log.messages.begin());
    const std::vector<std::pair<std::string, int>> expected = {
        {"Physics server info :", LOG_INFO}, {"Scenes count 2", LOG_INFO},
        {"Physics scene info:", LOG_INFO},   {"Actors count 0.", LOG_INFO},
        {"Actors dynamic count 0.", LOG_INFO}, {"Actors not sleeping count 0.", LOG_INFO},
        {"Shapes count 0.", LOG_INFO},       {"Shapes enabled count 0.", LOG_INFO},
        {"Physics scene info:", LOG_INFO},   {"Actors count 3.", LOG_INFO},
        {"Actors dynamic count 2.", LOG_INFO}, {"Actors not sleeping count 1.", LOG_INFO},
        {"Shapes count 2.", LOG_INFO},       {"Shapes enabled count 1.", LOG_INFO},
    };
    EXPECT_EQ(log.messages, expected);
}

// The command is registered once and goes with the server that made it;
// without a server it prints nothing.
TEST(physics_server, phys_info_lives_with_its_server)
{
    test::recording_handler_t log;
    {
        recording_server_t first;
        EXPECT_EQ(physics_server_t::current(), &first);
        console_command_t* command = find_command("phys_info");
        ASSERT_NE(command, nullptr);
        {
            recording_server_t second;
            EXPECT_EQ(find_command("phys_info"), command);
        }
        EXPECT_EQ(find_command("phys_info"), command);
    }
    EXPECT_EQ(physics_server_t::current(), nullptr);
    EXPECT_EQ(find_command("phys_info"), nullptr);
    EXPECT_FALSE(log.has_prefix("Physics server"));
}

// A scene destroyed with 3 shapes and nothing else reports only those; the
// shapes destroyed after it say nothing more.
TEST_F(physics_layer, a_scene_reports_what_its_owners_left_in_it)
{
    std::unique_ptr<physics_shape_t> shapes[3] = {scene->create_shape(), scene->create_shape(), scene->create_shape()};
    auto actor = scene->create_dynamic_actor();
    auto joint = scene->create_joint();
    actor.reset();
    joint.reset();
    EXPECT_EQ(scene->actors().count(), 0u);
    scene.reset();
    EXPECT_TRUE(log.has("[phys] There are 3 unremoved shapes!", LOG_ERROR));
    EXPECT_FALSE(log.has_prefix("[phys] There are 0"));
    EXPECT_FALSE(log.has_prefix("[phys] There are 1"));
    EXPECT_TRUE(server.scenes().empty());
    for (auto& shape : shapes) {
        EXPECT_EQ(shape->scene, nullptr);
        shape.reset();
    }
    EXPECT_FALSE(log.has_prefix("[phys] Deleting"));
}

// A factory that cannot: the creator's line and null, the lists as they
// were. An object not made by its creator is not on the list.
TEST_F(physics_layer, refused_objects_leave_the_scene_as_it_was)
{
    server.refuse = {false, true, true, true};
    EXPECT_EQ(scene->create_dynamic_actor(), nullptr);
    EXPECT_EQ(scene->create_shape(), nullptr);
    EXPECT_EQ(scene->create_joint(), nullptr);
    for (const char* line :
         {"[phys] Unable to create dynamic actor!", "[phys] Unable to create shape!", "[phys] Unable to create joint!"})
        EXPECT_TRUE(log.has(line, LOG_ERROR)) << line;
    EXPECT_EQ(scene->actors().count() + scene->shapes().count() + scene->joints().count(), 0u);
    EXPECT_NE(scene->create_static_actor(), nullptr);

    server.refuse = {};
    std::unique_ptr<physics_shape_t> stray = scene->new_shape();
    stray->scene = scene.get();
    stray.reset();
    EXPECT_TRUE(log.has("[phys] Deleting shape that is not in shape list!", LOG_ERROR));

    server.refuse.scene = true;
    log.messages.clear();
    EXPECT_EQ(server.create_scene(1.0f), nullptr);
    EXPECT_TRUE(log.messages.empty());
    server.remove_scene(nullptr);
    EXPECT_TRUE(log.has("[phys] Can't delete scene that is not in scene list!", LOG_ERROR));
}

TEST(physics_server, a_server_destroyed_before_its_scenes_says_so)
{
    test::recording_handler_t log;
    auto server = std::make_unique<recording_server_t>();
    std::unique_ptr<physics_scene_t> scene = server->create_scene(1.0f);
    server.reset();
    EXPECT_TRUE(log.has("[phys] Remove all scenes first.", LOG_ERROR));
    EXPECT_EQ(scene->server, nullptr);
    scene.reset();
    EXPECT_FALSE(log.has_prefix("[phys] Can't delete"));
}

// Owners that gave a release hook let their scenes go before the server
// shuts down (two hooks, each destroying its scene while the list is walked);
// a scene without one is still reported.
TEST(physics_server, scenes_with_a_release_hook_go_before_their_server)
{
    test::recording_handler_t log;
    auto server = std::make_unique<recording_server_t>();
    std::unique_ptr<physics_scene_t> first = server->create_scene(1.0f);
    std::unique_ptr<physics_scene_t> second = server->create_scene(1.0f);
    std::unique_ptr<physics_scene_t> kept = server->create_scene(1.0f);
    first->set_release_hook([&] { first.reset(); });
    second->set_release_hook([&] { second.reset(); });
    server.reset();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(log.has("[phys] Remove all scenes first.", LOG_ERROR));
    EXPECT_EQ(kept->server, nullptr);
    kept.reset();
    EXPECT_FALSE(log.has_prefix("[phys] Can't delete"));
}

// World = origin + scale x scene-local, for placements, velocities and
// forces alike.
TEST(physics_world_helpers, world_values_go_through_the_origin_and_scale)
{
    recording_server_t server;
    std::unique_ptr<physics_scene_t> scene = server.create_scene(2.0f);
    EXPECT_EQ(scene->inverse_scale, 0.5f);
    scene->set_origin({100.0f, 0.0f, -50.0f});
    auto actor = scene->create_dynamic_actor();
    placement_t world;
    world.position = {110.0f, 4.0f, -40.0f};
    world.orientation = {0.0f, 0.0f, 1.0f, 0.0f};
    physics_set_world_placement(world, actor.get());
    EXPECT_EQ(actor->current_placement.position, (vec3_t{5.0f, 2.0f, 5.0f}));
    EXPECT_EQ(actor->previous_placement.position, (vec3_t{5.0f, 2.0f, 5.0f}));
    EXPECT_EQ(physics_actor_world_placement(actor.get()).position, world.position);
    EXPECT_EQ(actor->world_render_placement.orientation, world.orientation);
    EXPECT_EQ(actor->get_world_placement().position, world.position);
    EXPECT_EQ(actor->world_current_placement.position, world.position);

    auto& body = static_cast<recording_actor_t&>(*actor);
    ASSERT_TRUE(body.is_sleeping());
    actor->set_world_linear_velocity({4.0f, 0.0f, 0.0f});
    EXPECT_FALSE(body.is_sleeping());
    EXPECT_EQ(body.velocity, (vec3_t{2.0f, 0.0f, 0.0f}));
    body.set_sleeping(true);
    actor->set_world_force({0.0f, -8.0f, 0.0f});
    EXPECT_FALSE(body.is_sleeping());
    EXPECT_EQ(body.applied_force, (vec3_t{0.0f, -4.0f, 0.0f}));
    EXPECT_EQ(physics_scene_to_world(*scene, {{1.0f, 1.0f, 1.0f}, {}}).position, (vec3_t{102.0f, 2.0f, -48.0f}));
}

// Moving a static actor moves the shapes whose actor it is and no other.
TEST(physics_world_helpers, a_static_actor_moves_only_its_own_shapes)
{
    recording_server_t server;
    std::unique_ptr<physics_scene_t> scene = server.create_scene(2.0f);
    scene->set_origin({10.0f, 0.0f, 0.0f});
    auto fixed = scene->create_static_actor();
    auto other = scene->create_static_actor();
    auto own = scene->create_shape();
    own->init_box(fixed.get(), {1.0f, 1.0f, 1.0f}, nullptr);
    auto foreign = scene->create_shape();
    foreign->init_sphere(other.get(), 1.0f, nullptr);
    auto alone = scene->create_shape();
    alone->init_sphere(nullptr, 1.0f, nullptr);
    alone->set_position({7.0f, 7.0f, 7.0f});

    fixed->set_position({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(own->placement.position, (vec3_t{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(foreign->placement.position, (vec3_t{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(alone->placement.position, (vec3_t{7.0f, 7.0f, 7.0f}));
    const quat_t turn{0.0f, 1.0f, 0.0f, 0.0f};
    fixed->set_rotation(turn);
    EXPECT_EQ(own->placement.orientation, turn);
    EXPECT_EQ(foreign->placement.orientation, quat_t{});
    fixed->set_placement({{4.0f, 0.0f, 0.0f}, quat_t{}});
    EXPECT_EQ(own->placement.position, (vec3_t{4.0f, 0.0f, 0.0f}));
    EXPECT_EQ(own->placement.orientation, quat_t{});
    EXPECT_EQ(alone->placement.position, (vec3_t{7.0f, 7.0f, 7.0f}));
    EXPECT_TRUE(fixed->is_sleeping());
    EXPECT_EQ(fixed->mass(), 0.0f);
}

// At 60 steps a second, k = 1000 and c = 100: h·k = 16.666668, ERP =
// 0.14285715, CFM = 0.0085714282, on hinges and hinge-2 joints only.
TEST_F(physics_layer, a_spring_becomes_the_suspension_erp_and_cfm)
{
    for (const auto kind : {PHYSICS_JOINT_hinge, PHYSICS_JOINT_hinge2, PHYSICS_JOINT_ball}) {
        auto joint = scene->create_joint();
        auto& recorded = static_cast<test::recording_joint_t&>(*joint);
        if (kind == PHYSICS_JOINT_hinge)
            joint->create_hinge(nullptr, nullptr, {}, {0.0f, 1.0f, 0.0f});
        else if (kind == PHYSICS_JOINT_hinge2)
            joint->create_hinge2(nullptr, nullptr, {}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
        else
            joint->create_ball(nullptr, nullptr, {});
        EXPECT_EQ(joint->kind(), kind);
        joint->set_spring(1000.0f, 100.0f);
        if (kind == PHYSICS_JOINT_ball) {
            EXPECT_EQ(recorded.suspension_erp, -1.0f);
            continue;
        }
        EXPECT_EQ(scene->step_length * 1000.0f, 16.666668f);
        EXPECT_FLOAT_EQ(recorded.suspension_erp, 0.14285715f);
        EXPECT_FLOAT_EQ(recorded.suspension_cfm, 0.0085714282f);
    }
}

// The wrapper casts in the scene's frame and answers in the world's,
// nearest first.
TEST(physics_queries, all_ray_hits_come_back_in_world_units_sorted)
{
    recording_server_t server;
    std::unique_ptr<recording_scene_t> scene = server.create_recording_scene(2.0f);
    scene->set_origin({10.0f, 0.0f, 0.0f});
    scene->ray_hits = {{{3.0f, 0.0f, 0.0f}, {}, nullptr, 3.5f}, {{1.0f, 0.0f, 0.0f}, {}, nullptr, 1.5f}};
    array_dyn_t<physics_ray_collision_t> hits;
    hits.set_count(4);
    EXPECT_EQ(physics_scene_ray_test_all(*scene, 7, {12.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 20.0f, hits), 2u);
    EXPECT_EQ(scene->query_group, 7);
    EXPECT_EQ(scene->ray_origin, (vec3_t{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(scene->ray_length, 10.0f);
    ASSERT_EQ(hits.count(), 2u);
    EXPECT_EQ(hits[0].distance, 3.0f);
    EXPECT_EQ(hits[0].position, (vec3_t{12.0f, 0.0f, 0.0f}));
    EXPECT_EQ(hits[1].distance, 7.0f);
    EXPECT_EQ(hits[1].position, (vec3_t{16.0f, 0.0f, 0.0f}));
}

// An object draws by its own mode, or by the scene's when its own follows;
// a scene in mode 2 draws nothing; a shape without kind draws nothing; an
// actor draws its three axes, a box its twelve edges.
TEST_F(physics_layer, debug_drawing_follows_the_modes)
{
    test::open_draw_context_t view;
    auto actor = scene->create_static_actor();
    auto box = scene->create_shape();
    box->init_box(actor.get(), {1.0f, 2.0f, 3.0f}, nullptr);
    auto kindless = scene->create_shape();
    kindless->debug_draw_mode = PHYSICS_DEBUG_always;
    const struct {
        int32_t scene_mode, own_mode;
        uint32_t vertices;
    } cases[] = {
        {0, 0, 0}, {1, 0, 2 * (3 + 12)}, {0, 1, 2 * (3 + 12)}, {1, 2, 0}, {2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scene_mode << " " << c.own_mode);
        lines_draw();
        scene->debug_draw_mode = c.scene_mode;
        actor->debug_draw_mode = c.own_mode;
        box->debug_draw_mode = c.own_mode;
        scene->draw_debug(view);
        EXPECT_EQ(lines_vertex_count(), c.vertices);
    }
    lines_draw();
    scene->debug_draw_mode = PHYSICS_DEBUG_always;
    scene->draw_debug_near(view, {100.0f, 0.0f, 0.0f}, 5.0f);
    EXPECT_EQ(lines_vertex_count(), 0u);
    scene->draw_debug_near(view, {4.0f, 0.0f, 0.0f}, 5.0f);
    EXPECT_EQ(lines_vertex_count(), 2u * (3 + 12));
    lines_draw();
}

}  // namespace
}  // namespace zarel
