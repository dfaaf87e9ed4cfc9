// The gearboxes over a truck without bodies: the clutch sequence call by
// call, the manual impulses, and the automatic choice of direction and gear.
#include "gamesup/vehicle/physics_gearbox.h"

#include <gtest/gtest.h>

#include "gamesup/vehicle/truck_fixture.h"

namespace zarel {
namespace {

class gearbox : public test::truck_fixture {
protected:
    void SetUp() override
    {
        truck_fixture::SetUp();
        manual_.move_assign(create_default_unit<physics_gearbox_manual_u>());
        automatic_.move_assign(create_default_unit<physics_gearbox_automatic_u>());
        manual_->truck = truck_.get();
        manual_->impulses = &impulses_;
        automatic_->truck = truck_.get();
    }

    owner_ptr_t<physics_gearbox_manual_u> manual_;
    owner_ptr_t<physics_gearbox_automatic_u> automatic_;
    gear_impulses_t impulses_;
};

TEST_F(gearbox, types_and_reset)
{
    EXPECT_FALSE(manual_->is_automatic());
    EXPECT_TRUE(automatic_->is_automatic());
    EXPECT_EQ(manual_->clutch_state, GEARBOX_waiting);
    manual_->set_target(5, GEARBOX_engaged);
    manual_->reset();
    EXPECT_EQ(manual_->target_gear, 1);
    EXPECT_EQ(manual_->clutch_state, GEARBOX_waiting);
}

// 0.1 of the clutch per call: ten calls press it and change gear, ten
// more release it; then at idle without throttle it presses again.
TEST_F(gearbox, clutch_sequence_call_by_call)
{
    truck_->gear = 2;
    truck_->clutch = 0.0f;
    truck_->engine_rpm = 1500.0f;
    truck_->throttle = 0.5f;
    manual_->set_target(3, GEARBOX_pressing);
    for (int call = 1; call <= 9; ++call) {
        manual_->clutch_sequence();
        EXPECT_NEAR(truck_->clutch, 0.1f * call, 1e-5f);
        EXPECT_EQ(manual_->clutch_state, GEARBOX_pressing);
        EXPECT_EQ(truck_->gear, 2);
    }
    manual_->clutch_sequence();
    EXPECT_EQ(truck_->clutch, 1.0f);
    EXPECT_EQ(truck_->gear, 3);
    EXPECT_EQ(manual_->clutch_state, GEARBOX_releasing);
    for (int call = 0; call < 11; ++call)
        manual_->clutch_sequence();
    EXPECT_EQ(truck_->clutch, 0.0f);
    EXPECT_EQ(manual_->clutch_state, GEARBOX_engaged);
    manual_->clutch_sequence();
    EXPECT_EQ(manual_->clutch_state, GEARBOX_engaged);

    // Idle without throttle presses it again.
    truck_->throttle = 0.0f;
    truck_->engine_rpm = 575.0f;
    manual_->clutch_sequence();
    EXPECT_EQ(manual_->clutch_state, GEARBOX_pressing);

    // Waiting ends with throttle or a running engine.
    manual_->set_target(3, GEARBOX_waiting);
    manual_->clutch_sequence();
    EXPECT_EQ(manual_->clutch_state, GEARBOX_waiting);
    truck_->throttle = 0.01f;
    manual_->clutch_sequence();
    EXPECT_EQ(manual_->clutch_state, GEARBOX_releasing);

    // A target below reverse is never applied.
    truck_->clutch = 0.95f;
    manual_->set_target(-2, GEARBOX_pressing);
    manual_->clutch_sequence();
    EXPECT_EQ(truck_->gear, 3);
    EXPECT_EQ(manual_->clutch_state, GEARBOX_releasing);
}

TEST_F(gearbox, manual_impulses_are_taken_once)
{
    truck_->clutch = 0.0f;
    truck_->engine_rpm = 1500.0f;
    truck_->throttle = 0.5f;
    manual_->set_target(1, GEARBOX_engaged);

    // Up from reverse targets neutral.
    truck_->gear = -1;
    impulses_.gear_up = true;
    manual_->update(0.5f, 0.0f);
    EXPECT_FALSE(impulses_.gear_up);
    EXPECT_EQ(manual_->target_gear, 0);
    EXPECT_EQ(manual_->clutch_state, GEARBOX_pressing);

    // Up from the top gear: pressed and released without a change.
    truck_->gear = 12;
    truck_->clutch = 0.0f;
    manual_->set_target(12, GEARBOX_engaged);
    impulses_.gear_up = true;
    for (int call = 0; call < 25; ++call)
        manual_->update(0.5f, 0.0f);
    EXPECT_EQ(manual_->target_gear, 13);
    EXPECT_EQ(truck_->gear, 12);
    EXPECT_EQ(manual_->clutch_state, GEARBOX_engaged);

    // Down from neutral only with the engine and the truck slow.
    truck_->gear = 0;
    truck_->engine_rpm = 1200.0f;
    impulses_.gear_down = true;
    manual_->update(0.5f, 0.0f);
    EXPECT_TRUE(impulses_.gear_down);
    truck_->engine_rpm = 1150.0f;
    truck_->speed = 15.0f / 3.6f + 0.1f;
    manual_->update(0.5f, 0.0f);
    EXPECT_TRUE(impulses_.gear_down);
    truck_->speed = 0.0f;
    manual_->update(0.5f, 0.0f);
    EXPECT_FALSE(impulses_.gear_down);
    EXPECT_EQ(manual_->target_gear, -1);
}

TEST_F(gearbox, automatic_reverses_only_at_a_standstill_after_release)
{
    truck_->gear = 1;
    truck_->clutch = 0.0f;
    truck_->engine_rpm = 1500.0f;
    automatic_->set_target(1, GEARBOX_engaged);
    automatic_->standstill = 0;

    // Brake held from the start: the flag was never set.
    automatic_->update(0.0f, 1.0f);
    EXPECT_EQ(automatic_->target_gear, 1);
    // Released, then braked: reverse.
    automatic_->update(0.0f, 0.0f);
    EXPECT_EQ(automatic_->standstill, 1);
    automatic_->update(0.0f, 0.11f);
    EXPECT_EQ(automatic_->target_gear, -1);
    EXPECT_EQ(automatic_->standstill, 0);
    EXPECT_EQ(automatic_->clutch_state, GEARBOX_pressing);

    // From reverse, throttle at a standstill selects first.
    truck_->gear = -1;
    automatic_->set_target(-1, GEARBOX_engaged);
    EXPECT_EQ(automatic_->standstill, 1);
    automatic_->update(0.2f, 0.0f);
    EXPECT_EQ(automatic_->target_gear, 1);

    // Moving clears the flag.
    truck_->speed = 2.0f;
    automatic_->set_target(-1, GEARBOX_engaged);
    automatic_->update(0.0f, 0.0f);
    EXPECT_EQ(automatic_->standstill, 0);
}

// The gear whose matched speed is strictly nearest 1725 rpm, the current
// gear first, when the engine is above 1725 and pulling or below 1150.
TEST_F(gearbox, automatic_gear_choice)
{
    set_ratios({-10.0f, 10.0f, 8.0f, 6.0f, 4.0f});
    truck_->speed = 10.0f;
    truck_->clutch = 0.0f;
    truck_->throttle = 1.0f;
    const struct {
        const char* name;
        int32_t gear;
        float rpm, acceleration;
        int32_t target;
    } cases[] = {
        // 2400 in 2: 3 gives 1800, 4 gives 1200.
        {"up when pulling", 2, 2400, 0.5f, 3},
        {"no change when not pulling", 2, 2400, 0.3f, 2},
        // 1000 in 3: 2 gives 1333, 1 gives 1667.
        {"down when lugging", 3, 1000, 0.0f, 1},
        {"between the limits nothing", 2, 1600, 1.0f, 2},
        // 2587.5 in 3: 4 gives 1725 exactly.
        {"exact match", 3, 2587.5f, 1.0f, 4},
        {"reverse stays", -1, 3000, 1.0f, -1},
    };
    for (const auto& c : cases) {
        truck_->gear = c.gear;
        truck_->engine_rpm = c.rpm;
        truck_->acceleration = c.acceleration;
        automatic_->set_target(c.gear, GEARBOX_engaged);
        automatic_->update(1.0f, 0.0f);
        EXPECT_EQ(automatic_->target_gear, c.target) << c.name;
    }
}

// A tie keeps the earlier candidate: the current gear before the others.
TEST_F(gearbox, automatic_ties_keep_the_earlier_gear)
{
    // 2000 rpm in 2 (ratio 8): 1 gives 2500 (775 away), 3 gives 1500 (225),
    // 4 gives 1950 (225 as well): 3 stays chosen.
    set_ratios({-10.0f, 10.0f, 8.0f, 6.0f, 7.8f});
    truck_->gear = 2;
    truck_->engine_rpm = 2000.0f;
    truck_->speed = 10.0f;
    truck_->clutch = 0.0f;
    truck_->throttle = 1.0f;
    truck_->acceleration = 1.0f;
    automatic_->set_target(2, GEARBOX_engaged);
    automatic_->update(1.0f, 0.0f);
    EXPECT_EQ(automatic_->target_gear, 3);
    EXPECT_EQ(automatic_->clutch_state, GEARBOX_pressing);
}

}  // namespace
}  // namespace zarel
