// Trailers behind a towing vehicle on the flat mesh: the player's trailer on
// the test truck's hook, pulled, turned, stopped and uncoupled; a traffic
// trailer behind a tow point moved round a circle, and one whose hook stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "gamesup/vehicle/physics_gearbox.h"
#include "gamesup/vehicle/trailer_scene.h"
#include "support/temp_folder.h"

namespace zarel {
namespace {

// The truck's hook, over its rear axles and just above its box.
constexpr vec3_t truck_hook{0.0f, 2.1f, 2.2f};

class trailer_coupling : public test::trailer_scene {
protected:
    // The truck at the origin, the trailer behind it with the two hooks on
    // one point, both settled for a second; then coupled.
    void couple()
    {
        flat_ground();
        test::locators_t locators = test::truck_locators();
        locators.push_back({"hook_t", truck_hook});
        put_truck_models(locators);
        ASSERT_TRUE(build_truck());
        placement_t at;
        at.position = {0.0f, 0.05f, 0.0f};
        truck_->set_placement(at);
        trailer = build_trailer<physics_trailer_actor_u>(
            {0.0f, 0.05f, truck_hook.z - test::trailer_hook.z});
        ASSERT_NE(trailer, nullptr);
        truck_->service_brake = 1.0f;
        run(1.0f);
        truck_->service_brake = 0.0f;
        trailer->connect(truck_->chassis_body.get(), truck_hook_position());
        gearbox_.move_assign(create_default_unit<physics_gearbox_automatic_u>());
        gearbox_->truck = truck_.get();
        gearbox_->reset();
        truck_->engine_running = 1;
    }

    vec3_t truck_hook_position() const
    {
        const placement_t at = truck_->get_placement();
        return at.position + quat_rotate_vector(at.orientation, truck_->vehicle_definition->thook_position);
    }

    float hook_gap() const { return vec3_t::length(truck_hook_position() - physics_trailer_hook_position(*trailer)); }

    static vec3_t forward(const placement_t& at) { return quat_rotate_vector(at.orientation, {0.0f, 0.0f, -1.0f}); }

    // The angle between the truck's and the trailer's headings, radians.
    float articulation() const
    {
        const vec3_t a = forward(truck_->get_placement());
        const vec3_t b = forward(trailer->get_placement());
        const float dot = (a.x * b.x + a.z * b.z) / std::sqrt((a.x * a.x + a.z * a.z) * (b.x * b.x + b.z * b.z));
        return std::acos(std::clamp(dot, -1.0f, 1.0f));
    }

    // One step with the gearbox and the trailer's frame.
    void step()
    {
        gearbox_->update(truck_->throttle, truck_->service_brake);
        physics_->frame_step(physics_->step_length * 1.0001f);
        trailer->update_effects(nullptr, physics_->step_length);
    }

    physics_trailer_actor_u* trailer = nullptr;
    owner_ptr_t<physics_gearbox_automatic_u> gearbox_;
};

// Pulled from rest to 30 km/h the hooks stay within 5 cm; turning at 20
// km/h the trailer follows within its largest angle; stopped and uncoupled
// it stands on its support sphere and, pushed at 1 m/s, stops within 1 m.
TEST_F(trailer_coupling, pulled_turned_stopped_and_uncoupled)
{
    couple();
    ASSERT_TRUE(trailer->is_attached());
    EXPECT_LT(hook_gap(), 0.01f);
    float widest = 0.0f;
    truck_->throttle = 1.0f;
    int steps = 0;
    while (truck_->speed < 30.0f / 3.6f && steps++ < 60 * 60) {
        step();
        widest = std::max(widest, hook_gap());
    }
    EXPECT_GE(truck_->speed, 30.0f / 3.6f) << "after " << steps / 60 << " s";
    EXPECT_LT(widest, 0.05f);
    EXPECT_GT(trailer->speed, 30.0f / 3.6f - 0.5f);

    // Held near 20 km/h with the wheel at 0.3.
    const float heading = std::atan2(-forward(trailer->get_placement()).x, -forward(trailer->get_placement()).z);
    const float limit = trailer->trailer_definition->max_trailer_truck_angle;
    float angle = 0.0f;
    truck_->set_steering(0.3f);
    for (int i = 0; i < 12 * 60; ++i) {
        truck_->throttle = truck_->speed < 20.0f / 3.6f ? 0.6f : 0.0f;
        truck_->service_brake = truck_->speed > 22.0f / 3.6f ? 0.3f : 0.0f;
        step();
        widest = std::max(widest, hook_gap());
        angle = std::max(angle, articulation());
    }
    const float turned =
        std::atan2(-forward(trailer->get_placement()).x, -forward(trailer->get_placement()).z) - heading;
    EXPECT_GT(std::fabs(std::remainder(turned, 6.2831853f)), 0.5f) << "the trailer turned with the truck";
    EXPECT_LT(angle, limit);
    EXPECT_GT(angle, 0.05f);
    EXPECT_LT(widest, 0.05f);
    EXPECT_TRUE(trailer->is_attached());

    // Stopped, then uncoupled.
    truck_->set_steering(0.0f);
    truck_->throttle = 0.0f;
    truck_->service_brake = 1.0f;
    for (int i = 0; i < 15 * 60 && (truck_->speed > 0.05f || trailer->speed > 0.05f); ++i)
        step();
    const float hook_height = physics_trailer_hook_position(*trailer).y;
    trailer->disconnect();
    for (int i = 0; i < 3 * 60; ++i)
        step();
    EXPECT_FALSE(trailer->is_attached());
    EXPECT_LT(hook_height - physics_trailer_hook_position(*trailer).y, 0.2f);
    EXPECT_LT(trailer->speed, 0.05f);

    // Pushed along its heading at 1 m/s.
    const placement_t parked = trailer->get_placement();
    const vec3_t push = forward(parked) * -1.0f;
    trailer->chassis_body->set_linear_velocity(push);
    for (auto& wheel : trailer->wheel_bodies)
        wheel->set_linear_velocity(push);
    for (int i = 0; i < 4 * 60; ++i)
        step();
    const vec3_t moved = trailer->get_placement().position - parked.position;
    EXPECT_LT(std::sqrt(moved.x * moved.x + moved.z * moved.z), 1.0f);
    EXPECT_LT(trailer->speed, 0.05f);
}

// A traffic trailer behind a tow point moved round a circle of 30 m at
// 8 m/s: it stays coupled and upright, its hook on the tow point and its
// rear axle on the inside of the circle.
TEST_F(trailer_coupling, a_traffic_trailer_follows_its_tow_point_round_a_circle)
{
    flat_ground();
    auto* traffic = build_trailer<physics_trailer_traffic_u>();
    ASSERT_NE(traffic, nullptr);
    run(1.0f);
    const vec3_t start = physics_trailer_hook_position(*traffic);
    traffic->connect(nullptr, start);
    const float radius = 30.0f, speed = 8.0f, dt = physics_->step_length;
    const vec3_t centre = start - vec3_t{radius, 0.0f, 0.0f};
    float theta = 0.0f, widest = 0.0f;
    for (int i = 0; i < 10 * 60; ++i) {
        theta += speed / radius * dt;
        const vec3_t p = centre + vec3_t{radius * std::cos(theta), 0.0f, -radius * std::sin(theta)};
        traffic->move_tow_point(p, dt);
        physics_->frame_step(dt * 1.0001f);
        traffic->update_effects(nullptr, dt);
        ASSERT_TRUE(traffic->check_upright()) << i;
        widest = std::max(widest, vec3_t::length(physics_trailer_hook_position(*traffic) - p));
    }
    EXPECT_TRUE(traffic->is_attached());
    EXPECT_LT(widest, 0.3f);
    const vec3_t axle = physics_trailer_axle_centre(*traffic).position - centre;
    const float axle_radius = std::sqrt(axle.x * axle.x + axle.z * axle.z);
    EXPECT_GT(axle_radius, 24.0f);
    EXPECT_LT(axle_radius, 30.5f);
    EXPECT_GT(traffic->speed, speed * 0.8f);
}

// A traffic trailer towed at 15 m/s whose hook stops dead, as the hook of a
// truck that became a wreck: it stops behind it, still coupled, short of a
// wall 20 m on, and the solver has nothing to report. (A tow point left at
// its last velocity dragged it into the wall, and the solver answered with
// "LCP internal error".)
TEST_F(trailer_coupling, a_traffic_trailer_stops_behind_a_hook_that_stopped)
{
    test::recording_handler_t log;
    flat_ground(0.0f, 400.0f, 16);
    auto* traffic = build_trailer<physics_trailer_traffic_u>();
    ASSERT_NE(traffic, nullptr);
    run(1.0f);
    vec3_t hook = physics_trailer_hook_position(*traffic);
    traffic->connect(nullptr, hook);
    const float dt = physics_->step_length;
    const auto frame = [&] {
        traffic->move_tow_point(hook, dt);
        physics_->frame_step(dt * 1.0001f);
        traffic->update_effects(nullptr, dt);
    };
    for (int i = 0; i < 2 * 60; ++i) {
        hook = hook + vec3_t{0.0f, 0.0f, -15.0f * dt};
        frame();
    }
    std::unique_ptr<physics_shape_t> wall = physics_->create_shape();
    placement_t at;
    at.position = hook + vec3_t{0.0f, 5.0f, -20.0f};
    ASSERT_TRUE(wall->init_box(nullptr, {6.0f, 10.0f, 1.0f}, &at));
    wall->group = 14;
    log.messages.clear();
    for (int i = 0; i < 10 * 60; ++i)
        frame();
    EXPECT_TRUE(traffic->is_attached());
    EXPECT_LT(vec3_t::length(physics_trailer_hook_position(*traffic) - hook), 0.3f);
    EXPECT_LT(traffic->speed, 0.1f);
    for (const auto& [text, level] : log.messages)
        EXPECT_NE(text.rfind("[Ode]", 0), 0u) << text;
}

// A traffic trailer's tow point, a driven sphere of 1 m, meets a bar across
// its way at its own height (wheels and box pass below and above it) which
// the map holds five times over, as overlapping collision gives it: five
// equal contacts against a motor without a force limit left the solver
// without an answer ("LCP internal error"). The solver must have nothing to
// report, and the trailer stays coupled.
TEST_F(trailer_coupling, a_traffic_tow_point_against_map_shapes_held_many_times_leaves_the_solver_quiet)
{
    test::recording_handler_t log;
    flat_ground(0.0f, 400.0f, 16);
    auto* traffic = build_trailer<physics_trailer_traffic_u>();
    ASSERT_NE(traffic, nullptr);
    run(1.0f);
    vec3_t hook = physics_trailer_hook_position(*traffic);
    traffic->connect(nullptr, hook);
    std::unique_ptr<physics_shape_t> bars[5];
    for (std::unique_ptr<physics_shape_t>& bar : bars) {
        bar = physics_->create_shape();
        placement_t at;
        at.position = {0.0f, hook.y - 0.55f, hook.z - 15.0f};
        ASSERT_TRUE(bar->init_box(nullptr, {6.0f, 0.5f, 0.5f}, &at));
        bar->group = 14;
    }
    const float dt = physics_->step_length;
    for (int i = 0; i < 4 * 60; ++i) {
        hook = hook + vec3_t{0.0f, 0.0f, -8.0f * dt};
        traffic->move_tow_point(hook, dt);
        physics_->frame_step(dt * 1.0001f);
        traffic->update_effects(nullptr, dt);
    }
    EXPECT_TRUE(traffic->is_attached());
    for (const auto& [text, level] : log.messages)
        EXPECT_NE(text.rfind("[Ode]", 0), 0u) << text;
}

}  // namespace
}  // namespace zarel
