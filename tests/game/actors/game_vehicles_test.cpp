// The game's truck and trailers: contacts, the coupling test and range, and
// the road train's torque, fold check and size.
#include <gtest/gtest.h>

#include <cmath>

#include "game/actors/game_actor_fixture.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {
namespace {

using test::posed_trailer_u;
using test::posed_train_u;
using test::turned;

// The tests call the two plain functions, contact_impact and coupling_holds, with tables of inputs
// first, then check the truck, trailer and road train units that the fixture supplies. Poses are
// written straight into placement and each check is called by hand, so a result follows from the
// values set just above it. The contact and torque tests read the fixture's engine_, whose wear
// and torque they set before use. The axes serve the turns: about y the trailer folds sideways,
// about z it tips over.
constexpr vec3_t x_axis{1.0f, 0.0f, 0.0f};
constexpr vec3_t y_axis{0.0f, 1.0f, 0.0f};
constexpr vec3_t z_axis{0.0f, 0.0f, 1.0f};

TEST(game_vehicles, contact_impacts_shake_and_wear_above_the_impact_speed)
{
    // 8.32 / 4.16 = 2, cubed 8; 8.32 x 0.0004 = 0.003328.
    const struct {
        float speed;
        float shake;
        float wear;
    } cases[] = {{1.3f, 0.0f, 0.0f}, {1.38f, 0.0f, 0.0f}, {8.32f, 8.0f / 30.55f, 0.003328f}, {NAN, 0.0f, 0.0f}};
    // The NAN row must give plain zeros: EXPECT_NEAR fails on a NaN result, so a speed that leaks
    // through the arithmetic is caught here.
    for (const auto& c : cases) {
        const contact_impact_t impact = contact_impact(c.speed);
        EXPECT_NEAR(impact.shake, c.shake, 1e-6f) << c.speed;
        EXPECT_NEAR(impact.wear, c.wear, 1e-7f) << c.speed;
    }
}

TEST(game_vehicles, the_coupling_holds_while_aligned_and_upright)
{
    // In radians, about 57.3 degrees, so a fold of 50 holds and one of 60 does not. The fold is
    // measured between the two vehicles, which is why 120 against 120 holds. Tipping has its own
    // limit: 55 degrees fails although it is below max_angle.
    const float max_angle = 1.0f;
    const struct {
        const char* what;
        quat_t trailer;
        quat_t truck;
        bool holds;
    } cases[] = {
        {"aligned", {}, {}, true},
        {"folded within the angle", turned(50.0f, y_axis), {}, true},
        {"folded past the angle", turned(60.0f, y_axis), {}, false},
        {"both turned alike", turned(120.0f, y_axis), turned(120.0f, y_axis), true},
        {"tipped 45 degrees", turned(45.0f, z_axis), turned(0.0f, z_axis), true},
        // Tipped about its length the trailer stays aligned with the truck.
        {"tipped 55 degrees", turned(55.0f, z_axis), {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coupling_holds(c.trailer, c.truck, max_angle), c.holds) << c.what;
}

class game_vehicles_actor : public test::game_actor_fixture {};

TEST_F(game_vehicles_actor, the_hook_is_in_range_within_1_2_m_while_the_coupling_holds)
{
    posed_trailer_u& trailer = add_trailer(false);
    // The distance limit of 1.2 m lies between the first two rows. The third is well within it at
    // 0.5 m and fails by its tipping alone.
    const struct {
        vec3_t at;
        quat_t orientation;
        bool in_range;
    } cases[] = {
        {{0.0f, 0.0f, 1.1f}, {}, true},
        {{0.0f, 0.0f, 1.3f}, {}, false},
        {{0.0f, 0.0f, 0.5f}, turned(55.0f, z_axis), false},
    };
    for (const auto& c : cases) {
        trailer.placement = {c.at, c.orientation};
        EXPECT_EQ(trailer.in_coupling_range(), c.in_range) << c.at.z;
    }
    // With no player there is no truck to compare with. The same pose, tipped by 90 degrees, then
    // passes check_coupling but is still out of range, so the two answers must not be derived from
    // each other.
    trailer.player = nullptr;
    trailer.placement = {{0.0f, 0.0f, 0.5f}, turned(90.0f, z_axis)};
    EXPECT_TRUE(trailer.check_coupling()) << "no truck, nothing to come loose from";
    EXPECT_FALSE(trailer.in_coupling_range());
}

TEST_F(game_vehicles_actor, contacts_by_group_report_failures_or_wear_the_truck)
{
    test::posed_truck_u& truck = posed_truck();
    physics_shape_t other;
    // Group 0 wears the engine by speed, group 9 does nothing even at 8.32, and group 10 reports a
    // failure chosen by the other shape's material. The group 10 rows use speed 0 to show that a
    // failure needs no impact.
    const struct {
        uint32_t group;
        uint32_t material;
        float speed;
        int32_t reason;
        bool worn;
    } cases[] = {
        {0, 0, 1.3f, FAIL_none, false},  {0, 3, 8.32f, FAIL_none, true},       {9, 3, 8.32f, FAIL_none, false},
        {10, 0, 0.0f, FAIL_none, false}, {10, 3, 0.0f, FAIL_over_cliff, false}, {10, 2, 0.0f, FAIL_got_stuck, false},
    };
    // The fail reason and the wear are cleared for each row, otherwise the result of an earlier
    // row would count for the next.
    for (const auto& c : cases) {
        hud().reset_fail_reason();
        engine_->wear = 0.0f;
        other.group = c.group;
        other.material = c.material;
        truck.handle_contact(0, other, c.speed, {0.0f, 0.0f, 0.0f});
        EXPECT_EQ(hud().fail_reason, c.reason) << c.group << " " << c.material;
        // The engine takes its share (0.39) of the blow.
        EXPECT_NEAR(engine_->wear, c.worn ? 0.003328f * 0.39f : 0.0f, 1e-7f) << c.group << " " << c.speed;
    }
    // Either side may carry the group.
    hud().reset_fail_reason();
    // The group now comes from the truck's own side, while the material is still read from the
    // other shape: 2 gives got stuck, as in the table.
    other.group = 0;
    other.material = 2;
    truck.handle_contact(contact_failure_group, other, 8.32f, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(hud().fail_reason, FAIL_got_stuck);
}

TEST_F(game_vehicles_actor, a_road_train_adds_its_torque_only_while_coupled_and_never_saves_it)
{
    engine_->torque = 2000.0f;
    // Each further trailer brings 40: two trailers give 2040, three give 2080. The bonus shows
    // only in engine_torque_with_train, and disconnect takes it away again.
    for (uint32_t trailers : {2u, 3u}) {
        owner_ptr_t<posed_train_u> train;
        train.move_assign(create_default_unit<posed_train_u>());
        train->player = game_.get();
        train->add_further(trailers - 1);
        train->connect(nullptr, {});
        // Coupling again while coupled adds nothing more.
        train->connect(nullptr, {});
        EXPECT_EQ(posed_truck().engine_torque_with_train(), 2000.0f + 40.0f * float(trailers - 1)) << trailers;
        EXPECT_EQ(engine_->torque, 2000.0f) << "the owned vehicle keeps its definition's torque";
        train->disconnect();
        EXPECT_EQ(posed_truck().engine_torque_with_train(), 2000.0f) << trailers;
    }

    // Saved while coupled and loaded again: the file holds the engine's own
    // torque, and coupling the loaded truck's train adds the bonus once.
    owner_ptr_t<posed_train_u> train;
    train.move_assign(create_default_unit<posed_train_u>());
    train->player = game_.get();
    train->add_further(1);
    train->connect(nullptr, {});
    const std::string path = "/saved_engine.kul";
    ASSERT_TRUE(save_unit_tree(path.c_str(), engine_.get()));
    owner_ptr_ret_t<vehicle_engine_accessory_u> loaded = load_unit_tree<vehicle_engine_accessory_u>(path.c_str());
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(loaded.get()->torque, 2000.0f);
    posed_truck().engine.assign(loaded.get());
    // Connecting while coupled adds nothing, so the train is uncoupled first to couple afresh with
    // the loaded engine. Had the file kept the bonus, the sum here would be 2080 instead of 2040.
    train->disconnect();
    train->connect(nullptr, {});
    EXPECT_EQ(posed_truck().engine_torque_with_train(), 2040.0f);
    // The truck gets the fixture's engine back before held takes over the loaded one, which goes
    // at the end of the scope.
    posed_truck().engine.assign(engine_.get());
    owner_ptr_t<vehicle_engine_accessory_u> held;
    held.adopt(loaded);
}

TEST_F(game_vehicles_actor, a_train_folded_past_108_degrees_loses_its_rear_trailer_for_good)
{
    owner_ptr_t<posed_train_u> train;
    train.move_assign(create_default_unit<posed_train_u>());
    train->add_further(2);
    EXPECT_TRUE(train->check_connected());
    // The second further trailer folds 109 degrees against the first.
    train->trailer(0).placement.orientation = turned(100.0f, y_axis);
    EXPECT_TRUE(train->check_connected()) << "100 degrees against the train";
    // Each trailer is measured against the one ahead of it: 209 - 100 = 109 degrees, just past the
    // limit. Only the trailer behind the broken joint comes loose.
    train->trailer(1).placement.orientation = turned(209.0f, y_axis);
    EXPECT_FALSE(train->check_connected());
    EXPECT_TRUE(train->trailer(0).attached);
    EXPECT_FALSE(train->trailer(1).attached);
    // Both trailers now point the same way, so the fold is gone, yet the lost trailer does not
    // count as connected again.
    train->trailer(1).placement.orientation = turned(100.0f, y_axis);
    EXPECT_FALSE(train->check_connected()) << "the train stays broken";
}

TEST_F(game_vehicles_actor, a_trains_size_adds_the_further_trailers_lengths)
{
    owner_ptr_t<posed_train_u> train;
    train.move_assign(create_default_unit<posed_train_u>());
    train->add_further(2);
    // Only the lengths add up, 8 + 6 + 5 = 19. The further trailers are no wider or higher than
    // the train, so width and height stay 2.5 and 4.
    train->box_min = {-1.25f, 0.0f, -4.0f};
    train->box_max = {1.25f, 4.0f, 4.0f};
    train->trailer(0).box_min = {-1.25f, 0.0f, -3.0f};
    train->trailer(0).box_max = {1.25f, 3.5f, 3.0f};
    train->trailer(1).box_min = {-1.0f, 0.0f, -2.5f};
    train->trailer(1).box_max = {1.0f, 3.0f, 2.5f};
    const vec3_t size = train->get_box_size();
    EXPECT_FLOAT_EQ(size.x, 2.5f);
    EXPECT_FLOAT_EQ(size.y, 4.0f);
    EXPECT_FLOAT_EQ(size.z, 8.0f + 6.0f + 5.0f);
}

}  // namespace
}  // namespace zarel
