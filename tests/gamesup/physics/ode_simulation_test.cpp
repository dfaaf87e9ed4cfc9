// Whole motions on the ODE back end: a box settling on a triangle ground
// the same way every run, the sweep test against tunnelling, and the
// walking controller on a slope.
#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/physics/physics_controller.h"
#include "ode_fixture.h"
#include "render/debug_lines.h"
#include "support/open_draw_context.h"

namespace zarel {
namespace {

using ode_simulation = test::ode_scene_fixture;

// A box dropped from 2 m lands and is at rest (asleep) within 2 s at 60 Hz,
// and a second run gives the same placements to the bit.
class box_world_t : public test::ode_world_t {
public:
    // The box's placement after each second of the drop.
    std::vector<placement_t> drop()
    {
        ground(1.0f, 8);
        physics_actor_dynamic_t& box = box_body({0.3f, 2.0f, -0.2f}, {1.0f, 0.6f, 0.8f}, 50.0f);
        shapes.back()->set_material(2);
        box.set_rotation(quat_from_axis_angle({1.0f, 0.0f, 1.0f}, 0.3f));
        std::vector<placement_t> placements;
        for (int second = 0; second < 2; ++second) {
            run(1.0f);
            placements.push_back(box.placement());
        }
        resting = box.is_sleeping();
        height = box.placement().position.y;
        return placements;
    }
    bool resting = false;
    float height = 0.0f;
};

TEST(ode_box_drop, a_box_settles_on_a_triangle_ground_within_two_seconds)
{
    box_world_t once;
    const std::vector<placement_t> first = once.drop();
    EXPECT_TRUE(once.resting);
    EXPECT_NEAR(once.height, 0.3f, 0.02f) << "resting on its 0.6 m side";
    box_world_t again;
    const std::vector<placement_t> second = again.drop();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].position, second[i].position) << i;
        EXPECT_EQ(first[i].orientation, second[i].orientation) << i;
    }
}

// A sphere fast enough to pass a thin wall between two steps is put back
// where its step began and thrown back at -10 times its step's motion.
TEST_F(ode_simulation, the_sweep_stops_a_fast_sphere_at_a_thin_wall)
{
    scene->set_gravity({0.0f, 0.0f, 0.0f});
    physics_shape_t& wall = shape();
    wall.init_box(nullptr, {0.1f, 10.0f, 10.0f}, nullptr);
    wall.set_position({10.0f, 0.0f, 0.0f});
    physics_actor_dynamic_t& ball = sphere_body({0.5f, 0.0f, 0.0f}, 0.2f);
    ball.sweep = true;
    ball.set_linear_velocity({300.0f, 0.0f, 0.0f});
    run(1.0f / 60.0f);
    EXPECT_NEAR(ball.placement().position.x, 5.5f, 1e-3f);
    run(1.0f / 60.0f);
    EXPECT_NEAR(ball.placement().position.x, 5.5f, 1e-3f);
    EXPECT_NEAR(ball.linear_velocity().x, -50.0f, 1e-2f);

    // Without the sweep it passes.
    physics_actor_dynamic_t& free_ball = sphere_body({0.5f, 3.0f, 0.0f}, 0.2f);
    free_ball.set_linear_velocity({300.0f, 0.0f, 0.0f});
    run(2.0f / 60.0f);
    EXPECT_GT(free_ball.placement().position.x, 10.0f);
}

// Render placements lie between the previous and current ones at the
// frame's remainder.
TEST_F(ode_simulation, render_placements_are_interpolated)
{
    scene->set_gravity({0.0f, 0.0f, 0.0f});
    physics_actor_dynamic_t& ball = sphere_body({0.0f, 0.0f, 0.0f});
    ball.set_linear_velocity({6.0f, 0.0f, 0.0f});
    ball.set_angular_velocity({0.0f, 3.0f, 0.0f});
    scene->frame_step(0.025f);
    const float alpha = scene->accumulator / scene->step_length;
    EXPECT_NEAR(alpha, 0.5f, 1e-3f);
    EXPECT_NEAR(ball.render_position().x, 0.05f, 1e-4f);
    const quat_t halfway = quat_slerp(ball.current_placement.orientation, ball.previous_placement.orientation, alpha);
    EXPECT_NEAR(ball.render_rotation().y, halfway.y, 1e-6f);
    EXPECT_NE(ball.render_rotation().y, ball.rotation().y);
}

class ode_controller : public test::ode_scene_fixture {
protected:
    // A slope of 30 degrees rising along +x.
    void slope()
    {
        physics_shape_t& hill = ground(2.0f, 20, 0.0f, quat_from_axis_angle({0.0f, 0.0f, 1.0f}, 0.5235988f));
        hill.set_material(0);
    }
    std::unique_ptr<physics_controller_t> walker()
    {
        std::unique_ptr<physics_controller_t> made = scene->new_controller();
        EXPECT_TRUE(made->setup(80.0f, 1.0f, 0.4f));
        scene->set_controller(made.get());
        // Resting on the slope: the capsule's lower cap touches it.
        made->set_world_position({0.0f, 0.96f, 0.0f});
        return made;
    }
};

// On a 30 degree slope of no friction (material 0 has none) the controller
// is held where it stands; told to walk across the slope it goes at the
// desired speed, drifting down the slope by what gravity adds between its
// damped steps.
TEST_F(ode_controller, stands_still_on_a_slope_and_walks_along_it)
{
    slope();
    std::unique_ptr<physics_controller_t> controller = walker();
    physics_actor_dynamic_t& body = *controller->actor();
    EXPECT_TRUE(body.sweep);
    EXPECT_FALSE(body.auto_sleep());
    EXPECT_EQ(controller->shape()->kind, PHYSICS_SHAPE_capsule);
    controller->set_collision_group(6);
    EXPECT_EQ(controller->shape()->group, 6u);
    EXPECT_EQ(body.sweep_group, 6);
    run(1.0f);
    const vec3_t landed = controller->world_placement().position;
    run(2.0f);
    const vec3_t stood = controller->world_placement().position;
    EXPECT_NEAR(stood.x, landed.x, 0.02f);
    EXPECT_NEAR(stood.z, landed.z, 0.02f);
    EXPECT_NEAR(stood.y, landed.y, 0.02f);
    EXPECT_GT(controller->ground_timer, 0.0f);

    controller->set_desired_velocity({0.0f, 0.0f, 2.0f});
    run(0.5f);
    const vec3_t from = controller->world_placement().position;
    run(1.0f);
    const vec3_t to = controller->world_placement().position;
    EXPECT_NEAR(to.z - from.z, 2.0f, 0.2f);
    EXPECT_LT(to.x - from.x, 0.0f);
    EXPECT_GT(to.x - from.x, -0.6f);

    controller->disable();
    EXPECT_TRUE(body.is_sleeping());
    EXPECT_FALSE(controller->shape()->is_enabled());
    controller->enable();
    EXPECT_FALSE(body.is_sleeping());
    EXPECT_TRUE(controller->shape()->is_enabled());
}

// A triangle mesh draws its edges and each triangle's normal arrow.
TEST_F(ode_simulation, a_mesh_draws_its_triangles_and_normals)
{
    physics_shape_t& floor = ground(2.0f, 1);
    test::open_draw_context_t view;
    lines_draw();
    floor.draw_debug(view, PHYSICS_DEBUG_always);
    EXPECT_EQ(lines_vertex_count(), 2u * 2u * (3 + 3));
    const gfx_line_vertex_t normal_start = lines_vertex(6);
    const gfx_line_vertex_t normal_end = lines_vertex(7);
    EXPECT_NEAR(normal_end.y - normal_start.y, 1.5f, 1e-5f);
    lines_draw();
}

}  // namespace
}  // namespace zarel
