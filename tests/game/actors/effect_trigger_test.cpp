// Effect triggers under a drive's controller whose actor drives a posed
// truck: the area test, firing once, the ice it cracks, the particles' time
// and the editor's outline.
#include "game/actors/effect_trigger.h"

#include <gtest/gtest.h>

#include "game/actors/game_actor_fixture.h"
#include "game/management/base_ctrl.h"
#include "game/management/game_ctrl.h"
#include "gamesup/hookup/game_time.h"
#include "gamesup/hookup/hookup_controller.h"
#include "system/frame_clock.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

class effect_trigger_test : public test::game_actor_fixture {
protected:
    void SetUp() override
    {
        game_actor_fixture::SetUp();
        for (const unit_descriptor_t* d : trigger_types)
            module_register_unit_types(registration_step_t{1}, d);
        drive_.move_assign(create_default_unit<game_ctrl_u>());
        ASSERT_TRUE(drive_);
        game_.move_to(drive_->actor);
    }
    void TearDown() override
    {
        trigger_.reset();
        source_.reset();
        if (drive_)
            drive_->actor.move_to(game_);
        drive_.reset();
        run_deferred_unit_destruction();
        for (const unit_descriptor_t* d : trigger_types)
            module_register_unit_types(registration_step_t{2}, d);
        game_actor_fixture::TearDown();
    }

    // A trigger of the full size at the placement, set up for the
    // controller (the drive's unless given another).
    effect_trigger_u& trigger(const vec3_t& size, const placement_t& at, hookup_controller_t* under = nullptr)
    {
        trigger_.move_assign(create_default_unit<effect_trigger_u>());
        trigger_->area_size = size;
        EXPECT_TRUE(trigger_->on_loaded());
        hookup_map_t map;
        publish_hookup_controller(map, under ? under : drive_.get());
        trigger_->setup_hookup(nullptr, at, map);
        return *trigger_.get();
    }
    // The truck moved there and one frame of the trigger.
    bool fires_at(const vec3_t& position)
    {
        drive_->actor->ice_state = 0;
        static_cast<test::posed_truck_u*>(drive_->actor->truck.get())->placement.position = position;
        trigger_->handler();
        return drive_->actor->ice_state == 1;
    }

    static constexpr const unit_descriptor_t* trigger_types[] = {&effect_trigger_u::descriptor, &game_ctrl_u::descriptor};
    owner_ptr_t<game_ctrl_u> drive_;
    owner_ptr_t<effect_trigger_u> trigger_;
    owner_ptr_t<particle_set_u> source_;
};

// The area of size (2, 2, 4) keeps its half-extents (1, 1, 2). A truck that
// passes 0.1 m outside the x half-extent fires nothing; entering later fires
// it once: the ice cracks at the truck (wear 0.4), and never again. The
// trigger has nothing but its area.
TEST_F(effect_trigger_test, a_truck_entering_the_area_cracks_the_ice_once)
{
    effect_trigger_u& area = trigger({2.0f, 2.0f, 4.0f}, placement_t{{10.0f, 0.0f, 0.0f}, quat_t{}});
    EXPECT_FLOAT_EQ(area.area_size.x, 1.0f);
    EXPECT_FLOAT_EQ(area.area_size.y, 1.0f);
    EXPECT_FLOAT_EQ(area.area_size.z, 2.0f);
    for (float z = -5.0f; z <= 5.0f; z += 0.5f)
        EXPECT_FALSE(fires_at({11.1f, 0.0f, z})) << z;
    EXPECT_FALSE(area.fired);
    EXPECT_TRUE(fires_at({10.9f, 0.0f, 1.5f}));
    EXPECT_TRUE(area.fired);
    EXPECT_FLOAT_EQ(drive_->actor->ice_position.x, 10.9f);
    // The truck's wear of 0.4, of which the engine takes 0.39.
    EXPECT_NEAR(engine_->wear, 0.4f * 0.39f, 1e-6f);
    EXPECT_FALSE(fires_at({10.0f, 0.0f, 0.0f})) << "it fires once in its life";
    EXPECT_FALSE(fires_at({30.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(fires_at({10.0f, 0.0f, 0.0f}));
}

// Turned a quarter about the vertical, the side axis s = (f.z, f.y, -f.x)
// lies along z and the forward axis along x: the x half-extent (1) is
// measured along z, the z half-extent (2) along x.
TEST_F(effect_trigger_test, the_area_turns_with_the_trigger)
{
    const placement_t turned{{0.0f, 0.0f, 0.0f}, quat_from_euler_degrees({90.0f, 0.0f, 0.0f})};
    const struct {
        vec3_t truck;
        bool inside;
    } cases[] = {{{1.9f, 0.0f, 0.0f}, true},  {{-1.9f, 0.0f, 0.9f}, true}, {{0.0f, 0.0f, 1.1f}, false},
                 {{2.1f, 0.0f, 0.0f}, false}, {{0.0f, 0.0f, -0.9f}, true}, {{0.0f, 0.0f, -1.1f}, false}};
    effect_trigger_u& area = trigger({2.0f, 2.0f, 4.0f}, turned);
    for (const auto& c : cases)
        EXPECT_EQ(area.contains(c.truck), c.inside) << c.truck.x << " " << c.truck.z;
}

// Fired, the particles emit for particles_time of game time, then stop;
// before firing the emitter is never run. Under a controller that is no
// drive's, nothing happens at all.
TEST_F(effect_trigger_test, particles_stop_after_their_time_and_only_a_drive_fires)
{
    source_.move_assign(create_default_unit<particle_set_u>());
    trigger_.move_assign(create_default_unit<effect_trigger_u>());
    trigger_->particles.assign(source_.get());
    trigger_->particles_time = 0.5f;
    trigger_->particles_offset = {0.0f, 2.0f, 0.0f};
    hookup_map_t map;
    publish_hookup_controller(map, drive_.get());
    trigger_->setup_hookup(nullptr, placement_t{{0.0f, 0.0f, 0.0f}, quat_t{}}, map);
    ASSERT_NE(trigger_->emitter.get(), nullptr);
    EXPECT_NE(trigger_->emitter.get(), source_.get());
    EXPECT_FLOAT_EQ(hookup_world_placement(trigger_->emitter->node).position.y, 2.0f);

    ASSERT_TRUE(fires_at({0.0f, 0.0f, 0.0f}));
    for (int frame = 1; frame <= 5; ++frame) {
        frame_clock_advance(0.1);
        trigger_->handler();
        EXPECT_TRUE(trigger_->emitter->emit) << frame;
    }
    frame_clock_advance(0.1);
    trigger_->handler();
    EXPECT_FALSE(trigger_->emitter->emit);
    EXPECT_NEAR(trigger_->particles_elapsed, 0.6f, 1e-5f);

    owner_ptr_t<base_ctrl_u> menu;
    menu.move_assign(create_default_unit<base_ctrl_u>());
    trigger({2.0f, 2.0f, 2.0f}, placement_t{}, menu.get());
    EXPECT_FALSE(fires_at({0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(trigger_->fired);
    trigger_.reset();
    menu.reset();
}

// The editor's outline: the rectangle at -y then the one at +y, each
// through (-x,-z) (+x,-z) (+x,+z) (-x,+z), at the trigger.
TEST_F(effect_trigger_test, the_outline_is_two_rectangles_of_four_lines)
{
    effect_trigger_u& area = trigger({2.0f, 6.0f, 4.0f}, placement_t{{10.0f, 5.0f, 0.0f}, quat_t{}});
    vec3_t from[effect_trigger_u::outline_lines];
    vec3_t to[effect_trigger_u::outline_lines];
    area.area_outline(from, to);
    const float corners[4][2] = {{9.0f, -2.0f}, {11.0f, -2.0f}, {11.0f, 2.0f}, {9.0f, 2.0f}};
    for (uint32_t i = 0; i < effect_trigger_u::outline_lines; ++i) {
        const float y = i < 4 ? 2.0f : 8.0f;
        const float* a = corners[i % 4];
        const float* b = corners[(i + 1) % 4];
        EXPECT_FLOAT_EQ(from[i].x, a[0]) << i;
        EXPECT_FLOAT_EQ(from[i].y, y) << i;
        EXPECT_FLOAT_EQ(from[i].z, a[1]) << i;
        EXPECT_FLOAT_EQ(to[i].x, b[0]) << i;
        EXPECT_FLOAT_EQ(to[i].z, b[1]) << i;
    }
}

}  // namespace
}  // namespace zarel
