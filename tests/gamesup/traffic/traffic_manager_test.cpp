#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "../management/map_test_support.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/test_traffic.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_resource_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

namespace {

constexpr uint32_t no_slot = core_traffic_u::none;

// The truck definitions tie no resource here: their empty ties have nothing
// to let go of.
class definition_ties_t : public unit_resource_tie_t {
public:
    void destroy_scalar(unit_base_t*, const unit_attribute_t*) override {}
    void destroy_array(unit_base_t*, const unit_attribute_t*) override {}
};

class traffic_manager : public map_fixture {
public:
    void SetUp() override
    {
        map_fixture::SetUp();
        for (const unit_descriptor_t* d : {&test_traffic_u::descriptor, &vehicle_storage_u::descriptor,
                                           &core_vehicle_data_u::descriptor, &traffic_vehicle_data_u::descriptor})
            register_unit_type(bank, d);
        owner_ptr_ret_t<test_traffic_u> made = create_default_unit<test_traffic_u>();
        traffic.adopt(made);
        traffic->controller = controller;
        if (!get_resource_tie_handler()) {
            install_resource_tie_handler(new definition_ties_t);
            installed_ties_ = true;
        }
    }
    void TearDown() override
    {
        traffic.reset();
        map_fixture::TearDown();
        if (installed_ties_)
            install_resource_tie_handler(nullptr);
    }

    // The controller's traffic trucks: n definitions.
    void truck_storage(uint32_t n)
    {
        owner_ptr_ret_t<vehicle_storage_u> made = create_default_unit<vehicle_storage_u>();
        controller->traffic_truck_storage.adopt(made);
        vehicle_storage_u* storage = controller->traffic_truck_storage.get();
        storage->vehicles.set_count(n);
        for (uint32_t i = 0; i < n; ++i) {
            owner_ptr_ret_t<traffic_vehicle_data_u> truck = create_default_unit<traffic_vehicle_data_u>();
            storage->vehicles[i].adopt(truck);
        }
    }
    const core_vehicle_data_u* truck(uint32_t i) const { return controller->traffic_truck_storage->vehicles.at(i); }

    owner_ptr_t<test_traffic_u> traffic;

private:
    bool installed_ties_ = false;
};

}  // namespace

// The values a manager starts with, and those of a drive without a
// location.
TEST_F(traffic_manager, starts_with_its_defaults)
{
    EXPECT_TRUE(traffic->enabled);
    EXPECT_EQ(traffic->truck_pick_timer, 65.0f);
    EXPECT_EQ(traffic->horn_timer, 20.0f);
    EXPECT_EQ(traffic->detail_far_sq, 360000.0f);
    EXPECT_EQ(traffic->spawn_min_view_sq, 62500.0f);
    EXPECT_EQ(traffic->spawn_min_actor_sq, 10000.0f);
    const traffic_settings_t& s = traffic->settings;
    const float expected[] = {27.777f, 41.666f, 20.8333f, 26.3888f, 11.111f, 15.277f, 12.0f, 40.0f};
    const float actual[] = {s.highway_speed_min, s.highway_speed_max, s.regular_speed_min, s.regular_speed_max,
                            s.city_speed_min,    s.city_speed_max,    s.trailer_spawn_spacing, s.car_spawn_gap};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(actual[i], expected[i]) << i;
    EXPECT_EQ(s.ai_vehicle_count, 100u);
    EXPECT_EQ(s.daylight_start, 387u);
    EXPECT_EQ(s.daylight_end, 1161u);
}

// One slot is the player's alone: nothing ever spawns. With five, slots
// come from the top of the stack, and a despawned slot is the next one.
TEST_F(traffic_manager, slots_are_spawned_from_the_top_of_the_free_stack)
{
    traffic->init(1);
    EXPECT_EQ(traffic->free_count, 0u);
    EXPECT_EQ(traffic->actor_slot(), 0u);
    EXPECT_EQ(traffic->spawn_vehicle(false), no_slot);

    traffic->init(5);
    EXPECT_EQ(traffic->actor_slot(), 4u);
    EXPECT_TRUE(traffic->is_player_slot(4));
    for (uint32_t expected : {3u, 2u, 1u, 0u}) {
        const uint32_t index = traffic->spawn_vehicle(false);
        EXPECT_EQ(index, expected);
        EXPECT_EQ(traffic->get_vehicle(index).speed, 20.0f);
    }
    EXPECT_EQ(traffic->spawn_vehicle(true), no_slot);
    EXPECT_EQ(traffic->active_count, 4u);
    traffic->despawn_vehicle(2);
    EXPECT_EQ(traffic->active_count, 3u);
    EXPECT_EQ(std::vector<uint32_t>(traffic->active.begin(), traffic->active.begin() + 3),
              (std::vector<uint32_t>{3, 1, 0}));
    EXPECT_EQ(traffic->spawn_vehicle(true), 2u);
    EXPECT_EQ(traffic->calls.back(), "choose outer 2");

    // A slot that is not active (the player's, a free one) changes nothing.
    traffic->despawn_vehicle(2);
    const std::vector<uint32_t> free_before = traffic->free_slots;
    const std::vector<uint32_t> active_before = traffic->active;
    const uint32_t counts[] = {traffic->free_count, traffic->active_count};
    traffic->despawn_vehicle(4);
    traffic->despawn_vehicle(2);
    EXPECT_EQ(traffic->free_slots, free_before);
    EXPECT_EQ(traffic->active, active_before);
    EXPECT_EQ(traffic->free_count, counts[0]);
    EXPECT_EQ(traffic->active_count, counts[1]);
}

// Four independent draws over the storage, the high word of draw x size;
// an empty storage keeps the picks.
TEST_F(traffic_manager, picks_four_truck_types)
{
    traffic->init(3);
    EXPECT_TRUE(traffic->truck_picks.empty());
    truck_storage(3);
    mt_random_t::seed(*traffic->rng, 1234);
    mt_random_t expected_draws;
    mt_random_t::seed(expected_draws, 1234);
    traffic->pick_truck_types();
    ASSERT_EQ(traffic->truck_picks.size(), 4u);
    for (const link_ptr_t<traffic_vehicle_data_u>& pick : traffic->truck_picks) {
        const uint32_t index = uint32_t((uint64_t(mt_random_t::next(expected_draws)) * 3) >> 32);
        EXPECT_EQ(pick.get(), truck(index));
    }
    const std::vector<link_ptr_t<traffic_vehicle_data_u>> kept = traffic->truck_picks;
    controller->traffic_truck_storage->vehicles.clear();
    traffic->pick_truck_types();
    ASSERT_EQ(traffic->truck_picks.size(), 4u);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(traffic->truck_picks[i].get(), kept[i].get());
}

// The picks are drawn again on the first frame on which the timer falls
// below 0, then 65 s later.
TEST_F(traffic_manager, trucks_are_picked_again_when_the_timer_runs_out)
{
    traffic->init(3);
    truck_storage(2);
    for (int frame = 0; frame < 13; ++frame)
        traffic->update(5.0f);
    EXPECT_EQ(traffic->truck_pick_timer, 0.0f);
    EXPECT_TRUE(traffic->truck_picks.empty());
    traffic->update(0.25f);
    EXPECT_EQ(traffic->truck_picks.size(), 4u);
    EXPECT_EQ(traffic->truck_pick_timer, 65.0f);
    EXPECT_EQ(traffic->horn_timer, 20.0f - 65.25f);
}

// The blink clock stays in [0, 1) whatever the frame time.
TEST_F(traffic_manager, the_blink_clock_stays_within_a_second)
{
    traffic->init(2);
    const struct {
        float dt;
        float expected;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {7.3f, 0.8f}, {-0.2f, 0.6f}, {NAN, 0.0f}, {INFINITY, 0.0f}};
    for (const auto& c : cases) {
        traffic->update(c.dt);
        EXPECT_NEAR(traffic->blink_clock, c.expected, 1e-4f) << c.dt;
        EXPECT_GE(traffic->blink_clock, 0.0f);
        EXPECT_LT(traffic->blink_clock, 1.0f);
    }
}

// A frame: the player's record first, then the models whose delay ran
// out, the vehicles marked for removal gone before anything moves, the
// scene light of the vehicles in detail, and every advanced flag cleared.
TEST_F(traffic_manager, a_frame_runs_its_steps_in_order)
{
    traffic->init(4);
    core_traffic_vehicle_t& waiting = traffic->get_vehicle(traffic->spawn_vehicle(false));
    core_traffic_vehicle_t& ready = traffic->get_vehicle(traffic->spawn_vehicle(false));
    core_traffic_vehicle_t& rejected = traffic->get_vehicle(traffic->spawn_vehicle(false));
    waiting.model_delay = 0.15f;
    // Out of detail: 650 m from the camera, beyond the far limit of 600 m
    // and short of the 750 m that remove it.
    waiting.position = {650.0f, 0.0f, 0.0f};
    waiting.physics_position = waiting.position;
    ready.advanced = 1;
    rejected.remove = 1;
    traffic->calls.clear();
    traffic->update(0.1f);
    EXPECT_EQ(traffic->calls, (std::vector<std::string>{"actor", "model 1", "model 0", "light 1"}));
    EXPECT_EQ(traffic->active_count, 2u);
    EXPECT_EQ(ready.advanced, 0);
    EXPECT_NEAR(waiting.model_delay, 0.05f, 1e-6f);
    EXPECT_EQ(rejected.slot_index, 0u);
    EXPECT_EQ(traffic->free_slots[traffic->free_count - 1], 0u);
    traffic->calls.clear();
    traffic->update(0.1f);
    EXPECT_EQ(traffic->calls, (std::vector<std::string>{"actor", "light 1"}));
    traffic->calls.clear();
    traffic->update(0.1f);
    EXPECT_EQ(traffic->calls, (std::vector<std::string>{"actor", "model 2", "light 1"}));
}

}  // namespace zarel::test
