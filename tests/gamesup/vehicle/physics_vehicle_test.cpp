// The truck's own operations that need no bodies: steering by pairs, the
// engine start check and wear spread over the parts.
#include <gtest/gtest.h>

#include "gamesup/vehicle/truck_fixture.h"

namespace zarel {
namespace {

using truck = test::truck_fixture;

TEST_F(truck, steering_serves_each_pair_in_turn)
{
    truck_->steering_angles.assign(4, 0.0f);
    const struct {
        float x;
        float angles[4];
    } cases[] = {
        // x >= 0 swaps the pair: the odd wheel is served first.
        {0.5f, {13.5f, 15.0f, 12.15f, 13.5f}},
        {-0.5f, {-15.0f, -13.5f, -13.5f, -12.15f}},
        {0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        truck_->set_steering(c.x);
        EXPECT_EQ(truck_->steering, c.x);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(truck_->steering_angles[i], c.angles[i], 1e-4f) << c.x << " wheel " << i;
    }
    // A lone front wheel has no partner to serve.
    truck_->steering_angles.assign(1, 7.0f);
    truck_->set_steering(0.5f);
    EXPECT_EQ(truck_->steering_angles[0], 7.0f);
    truck_->set_steering(-0.5f);
    EXPECT_NEAR(truck_->steering_angles[0], -15.0f, 1e-5f);
}

TEST_F(truck, engine_starts_unless_engine_or_gears_are_worn_out)
{
    EXPECT_TRUE(truck_->can_start_engine());
    engine_->wear = 0.98f;
    EXPECT_FALSE(truck_->can_start_engine());
    engine_->wear = 0.97f;
    EXPECT_TRUE(truck_->can_start_engine());
    gears_->wear = 0.98f;
    EXPECT_FALSE(truck_->can_start_engine());
}

TEST_F(truck, wear_is_spread_over_the_parts_and_capped)
{
    owner_ptr_t<vehicle_tire_accessory_u> tyres(create_default_unit<vehicle_tire_accessory_u>());
    truck_->tyres.assign(tyres.get());
    truck_->add_wear(1.0f);
    EXPECT_FLOAT_EQ(engine_->wear, 0.39f);
    EXPECT_FLOAT_EQ(gears_->wear, 0.29f);
    EXPECT_FLOAT_EQ(brakes_->wear, 0.33f);
    EXPECT_FLOAT_EQ(tyres->wear, 0.37f);

    owner_ptr_t<vehicle_hood_accessory_u> hood(create_default_unit<vehicle_hood_accessory_u>());
    truck_->hood.assign(hood.get());
    truck_->add_wear(1.0f);
    EXPECT_FLOAT_EQ(hood->wear, 0.8f);
    EXPECT_FLOAT_EQ(engine_->wear, 0.78f);
    truck_->add_wear(1.0f);
    EXPECT_EQ(hood->wear, 1.0f);
    EXPECT_EQ(engine_->wear, 1.0f);

    // Missing parts take nothing and break nothing.
    truck_->tyres.reset();
    truck_->brakes.reset();
    truck_->add_wear(0.1f);
    EXPECT_EQ(tyres->wear, 1.0f);
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

float drawn_half() { return 0.5f; }
float drawn_one() { return 1.0f; }

TEST_F(truck, condition_falls_with_wear_by_the_drawn_share)
{
    float (*const kept)() = physics_vehicle_u::random_unit;
    engine_->wear = 0.3f;
    gears_->wear = 0.3f;
    physics_vehicle_u::random_unit = drawn_half;
    truck_->draw_condition();
    EXPECT_NEAR(truck_->condition, 1.0f - 0.5f * 0.333f * 0.6f, 1e-6f);
    // Fully worn parts and the largest draw leave a little; wear past 1
    // from a file is clamped at 0.
    owner_ptr_t<vehicle_tire_accessory_u> tyres(create_default_unit<vehicle_tire_accessory_u>());
    tyres->wear = 1.0f;
    engine_->wear = 1.0f;
    gears_->wear = 1.0f;
    truck_->tyres.assign(tyres.get());
    physics_vehicle_u::random_unit = drawn_one;
    truck_->draw_condition();
    EXPECT_NEAR(truck_->condition, 0.001f, 1e-5f);
    engine_->wear = 2.0f;
    truck_->draw_condition();
    EXPECT_EQ(truck_->condition, 0.0f);
    physics_vehicle_u::random_unit = kept;
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

using truck_death = test::truck_fixture;

TEST_F(truck_death, answers_of_its_own_and_no_wheel_playback)
{
    set_wheels(2, 4);
    truck_->gear = -1;
    EXPECT_EQ(truck_->get_gear(), -1);
    EXPECT_EQ(truck_->get_wheel_count(), 6u);
    truck_->reset_centre_of_mass();
    EXPECT_EQ(truck_->centre_of_mass_offset, (vec3_t{0.0f, 0.6f, 0.0f}));
    EXPECT_EQ(truck_->clutch, 1.0f);
    EXPECT_EQ(truck_->power_factor, 1.0f);
    EXPECT_DEATH(truck_->set_history_wheel_placement(0, nullptr),
                 "History playback is not supported by physics 4wheel vehicle.");
}

}  // namespace
}  // namespace zarel
