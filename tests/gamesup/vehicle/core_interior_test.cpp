// The cab interior's definition with its derived ranges, the gauge timing,
// and the glasses a definition can make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/interior_data.h"
#include "gamesup/world/world_fixture.h"
#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_inst.h"
#include "support/model_world.h"
#include "support/temp_folder.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class cab_interior : public test::world_fixture {};

TEST_F(cab_interior, definition_keys_defaults_and_ranges)
{
    owner_ptr_t<interior_data_u> plain(create_default_unit<interior_data_u>());
    ASSERT_NE(plain.get(), nullptr);
    EXPECT_FLOAT_EQ(plain->blinker_delay, 0.5f);
    EXPECT_FALSE(plain->use_mile_units);
    EXPECT_FLOAT_EQ(plain->clock_big_anim_max, 60.0f);
    EXPECT_FLOAT_EQ(plain->ranges[interior_data_u::range_clock_small], 12.0f);
    EXPECT_FLOAT_EQ(plain->ranges[interior_data_u::range_generic], 1.0f);

    interior_data_u* cab = load_tree<interior_data_u>(
        "/def/vehicle/interior.kul",
        "interior_data : .cab {\n"
        " active_mirrors_part: mirrors_on\n"
        " wiper_bone[]: \"wiper_l\"\n"
        " wiper_bone[]: \"wiper_r\"\n"
        " pane_data[]: (1.2, 0.9, 0.5)\n"
        " pane_data[]: (1.2, 0.9, 0.5)\n"
        " wiper_length[]: 0.8\n"
        " wiper_length[]: 0.8\n"
        " wiper_angle_limits: (5, 95)\n"
        " glass_angle: 30\n"
        " speedometer_anim_min: 10\n"
        " speedometer_anim_max: 130\n"
        " clock_small_anim_max: 24\n"
        " water_temp_anim_min: 50\n"
        " water_temp_anim_max: 50\n"
        " blinker_delay: 0.4\n"
        " use_mile_units: true\n"
        "}\n");
    ASSERT_NE(cab, nullptr);
    EXPECT_EQ(cab->wiper_bone.count(), 2u);
    EXPECT_STREQ(cab->wiper_bone[1].c_str(), "wiper_r");
    EXPECT_FLOAT_EQ(cab->pane_data[0].y, 0.9f);
    EXPECT_FLOAT_EQ(cab->wiper_angle_limits.y, 95.0f);
    EXPECT_FLOAT_EQ(cab->ranges[interior_data_u::range_speedometer], 120.0f);
    EXPECT_FLOAT_EQ(cab->minimum_of(interior_data_u::range_speedometer), 10.0f);
    EXPECT_FLOAT_EQ(cab->ranges[interior_data_u::range_clock_small], 24.0f);
    EXPECT_FLOAT_EQ(cab->ranges[interior_data_u::range_water_temp], 0.0f);
    EXPECT_FLOAT_EQ(cab->ranges[interior_data_u::range_clock_big], 60.0f);
    EXPECT_TRUE(cab->use_mile_units);

    // Without models the interior keeps the timings and makes no glasses.
    owner_ptr_t<core_interior_u> interior(create_default_unit<core_interior_u>());
    ASSERT_TRUE(interior->init(nullptr, cab));
    EXPECT_FLOAT_EQ(interior->blinker_delay, 0.4f);
    EXPECT_TRUE(interior->miles);
    EXPECT_EQ(interior->display_mode, 0);
    EXPECT_EQ(interior->glasses.count(), 0u);
    EXPECT_FLOAT_EQ(interior->wiper_angle_limits[1], 95.0f);
    EXPECT_EQ(interior->gauges[6].slot, -1);
    EXPECT_TRUE(interior->mirrors_shown);
}

// A gauge of minimum 0, range 100 and a 2 s animation; a pair with equal
// ends (range 0) shows the start instead of dividing by the range.
TEST_F(cab_interior, gauges_pose_at_the_time_of_their_value)
{
    struct row_t {
        float minimum, range, length, value, seconds;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const row_t rows[] = {
        {0.0f, 100.0f, 2.0f, 25.0f, 0.5f},   {0.0f, 100.0f, 2.0f, 100.0f, 1.99999f},
        {0.0f, 100.0f, 2.0f, 250.0f, 1.99999f}, {0.0f, 100.0f, 2.0f, -5.0f, 0.0f},
        // The small clock with the default range 12: noon onwards at its end.
        {0.0f, 12.0f, 1.0f, 6.0f, 0.5f},    {0.0f, 12.0f, 1.0f, 18.0f, 0.99999f},
        {50.0f, 0.0f, 2.0f, 50.0f, 0.0f},    {50.0f, 0.0f, 2.0f, 80.0f, 0.0f},
        {0.0f, 1.0f, 2.0f, nan, 0.0f},       {0.0f, 1.0f, 0.0f, 0.5f, 0.0f},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(testing::Message() << row.minimum << " + " << row.range << " at " << row.value);
        const float seconds = gauge_time({0, row.minimum, row.range, row.length}, row.value);
        EXPECT_FALSE(std::isnan(seconds));
        EXPECT_NEAR(seconds, row.seconds, 1e-6f);
    }
}

// What the actor feeds each gauge: the steering wheel around 0.5, the
// truck's needles and levers in their places (its wiper switch and parking
// lever swapped against the gauges), the speed with the needle's mile
// factor, and the clocks from the game time in minutes.
TEST_F(cab_interior, gauge_values_from_the_truck_and_the_clock)
{
    gauge_readings_t base;
    for (uint32_t i = 0; i < 8; ++i)
        base.needles[i] = float(10 + i);
    for (uint32_t i = 0; i < 9; ++i)
        base.levers[i] = float(i) / 10.0f;
    struct row_t {
        const char* name;
        float steering, speed;
        int64_t minutes;
        bool miles;
        float factor;
        float wheel, speedometer, clock_big, clock_small;
    };
    const row_t rows[] = {
        {"straight at 100 km/h", 0.0f, 100.0f, 0, false, 0.625f, 0.5f, 100.0f, 0.0f, 0.0f},
        {"100 km/h in miles", 0.0f, 100.0f, 0, true, 0.625f, 0.5f, 62.5f, 0.0f, 0.0f},
        {"miles before the game sets the factor", 0.0f, 100.0f, 0, true, 1.0f, 0.5f, 100.0f, 0.0f, 0.0f},
        {"full left at 12:34", 1.0f, 0.0f, 754, false, 1.0f, 0.0f, 0.0f, 34.0f, 12.0f + 34.0f / 60.0f},
        {"full right at 23:59 on day two", -1.0f, 0.0f, 1440 + 1439, false, 1.0f, 1.0f, 0.0f, 59.0f,
         23.0f + 59.0f / 60.0f},
        {"reversing", 0.0f, -8.0f, 60, false, 1.0f, 0.5f, -8.0f, 0.0f, 1.0f},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        gauge_readings_t readings = base;
        readings.steering_wheel = row.steering;
        readings.speed_kmh = row.speed;
        readings.game_minutes = row.minutes;
        readings.miles = row.miles;
        readings.mile_factor = row.factor;
        const std::array<float, 21> values = gauge_values(readings);
        EXPECT_FLOAT_EQ(values[0], row.wheel);
        EXPECT_FLOAT_EQ(values[6], row.speedometer);
        EXPECT_FLOAT_EQ(values[10], row.clock_big);
        EXPECT_FLOAT_EQ(values[11], row.clock_small);
        const uint32_t needle_gauges[8] = {1, 2, 3, 4, 5, 7, 8, 9};
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(values[needle_gauges[i]], float(10 + i)) << "needle " << i;
        const uint32_t lever_gauges[9] = {12, 13, 14, 16, 15, 17, 18, 19, 20};
        for (uint32_t i = 0; i < 9; ++i)
            EXPECT_EQ(values[lever_gauges[i]], float(i) / 10.0f) << "lever " << i;
    }
    // The actor sets every gauge once.
    std::array<uint32_t, 21> sorted = gauge_feed_order;
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t i = 0; i < 21; ++i)
        EXPECT_EQ(sorted[i], i);
}

// Every glass needs its pane and wiper length; extra bones are left out with
// a line naming the definition.
TEST_F(cab_interior, wiper_bones_beyond_the_panes_make_no_glass)
{
    interior_data_u* cab = load_tree<interior_data_u>("/def/vehicle/short.kul",
                                                      "interior_data : .short {\n"
                                                      " wiper_bone[]: \"a\"\n"
                                                      " wiper_bone[]: \"b\"\n"
                                                      " wiper_bone[]: \"c\"\n"
                                                      " pane_data[]: (1, 1, 0.5)\n"
                                                      " pane_data[]: (1, 1, 0.5)\n"
                                                      " wiper_length[]: 0.8\n"
                                                      " wiper_length[]: 0.8\n"
                                                      " wiper_length[]: 0.8\n"
                                                      "}\n");
    ASSERT_NE(cab, nullptr);
    test::recording_handler_t log;
    EXPECT_EQ(interior_glass_count(*cab), 2u);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].first.find("names 3 wiper bones but has 2 panes and 3 wiper lengths"), std::string::npos)
        << log.messages[0].first;
    cab->wiper_length.set_count(1);
    EXPECT_EQ(interior_glass_count(*cab), 1u);
    cab->wiper_bone.set_count(1);
    EXPECT_EQ(interior_glass_count(*cab), 1u);
    EXPECT_EQ(log.messages.size(), 2u);
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

// The interior on our skinned test model: the start order fixes the slots,
// gauges pose at their value's time, lamps take their two frames, and the
// glasses hang below their wiper bones.
class cab_interior_models : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        ASSERT_TRUE(test::make_model_fixtures(scene_.folder.path()));
    }
};

TEST_F(cab_interior_models, slots_gauges_lamps_and_glasses)
{
    owner_ptr_t<interior_data_u> cab(create_default_unit<interior_data_u>());
    cab->animated_model.assign(load_model_desc("/model/test/skinned.zmd"));
    model_anim_u* idle = load_model_anim("/model/test/skinned_idle.zma");
    model_anim_u* wave = load_model_anim("/model/test/skinned_wave.zma");
    model_anim_u* walk = load_model_anim("/model/test/skinned_walk.zma");
    cab->wheel_anim.assign(idle);
    cab->blinker_anim.assign(wave);
    cab->speedometer_anim.assign(walk);
    cab->wiper_anim.assign(wave);
    cab->button_lights.assign(wave);
    cab->speedometer_anim_max = 100.0f;
    ASSERT_TRUE(cab->on_loaded());
    cab->wiper_bone.set_count(2);
    cab->wiper_bone[0].assign_cstr("arm");
    cab->wiper_bone[1].assign_cstr("arm");
    cab->pane_data.set_count(2);
    cab->pane_data[0] = {1.0f, 1.0f, 0.5f};
    cab->pane_data[1] = {1.0f, 1.0f, 0.5f};
    cab->wiper_length.set_count(1);
    cab->wiper_length[0] = 0.8f;
    cab->wiper_angle_limits = {0.0f, 90.0f};

    owner_ptr_t<core_interior_u> interior(create_default_unit<core_interior_u>());
    log_.messages.clear();
    ASSERT_TRUE(interior->init(nullptr, cab.get()));
    model_object_u* model = interior->animated_model.get();
    ASSERT_NE(model, nullptr);
    // Wheel, then the turn-signal lever, then the needles, the loops and the
    // lamps.
    EXPECT_EQ(interior->gauges[0].slot, 0);
    EXPECT_EQ(interior->gauges[12].slot, 1);
    EXPECT_EQ(interior->gauges[6].slot, 2);
    EXPECT_EQ(interior->loop_slots[0], 3);
    EXPECT_EQ(interior->loop_slots[1], -1);
    EXPECT_EQ(interior->lamp_slots[3], 4);
    EXPECT_EQ(interior->lamp_slots[0], -1);
    EXPECT_FLOAT_EQ(interior->gauges[6].length, 2.0f);
    EXPECT_FLOAT_EQ(interior->wiper_sweep_time, 1.0f);
    // The lever starts in the middle: 0.5 s of its 1 s.
    EXPECT_EQ(model->get_animation_frame(1), 1u);

    struct row_t {
        float value;
        uint32_t frame;
    };
    for (const row_t& row : {row_t{25.0f, 1}, row_t{100.0f, 3}, row_t{-5.0f, 0}, row_t{60.0f, 2}}) {
        interior->set_gauge(6, row.value);
        EXPECT_EQ(model->get_animation_frame(2), row.frame) << row.value;
    }
    interior->set_lamp(3, true);
    EXPECT_EQ(model->get_animation_frame(4), 1u);
    interior->set_lamp(3, false);
    EXPECT_EQ(model->get_animation_frame(4), 0u);
    EXPECT_TRUE(interior->is_gadget_idle());

    // A gauge or lamp set again to what it shows leaves the cab's pose as it
    // was worked out; the next value poses it again.
    model_inst_u* posed = model;
    posed->update_pose();
    interior->set_gauge(6, 60.0f);
    interior->set_lamp(3, false);
    EXPECT_FALSE(posed->inst_flags & model_inst_pose_stale);
    interior->set_gauge(6, 25.0f);
    EXPECT_TRUE(posed->inst_flags & model_inst_pose_stale);
    EXPECT_EQ(model->get_animation_frame(2), 1u);
    posed->update_pose();
    interior->set_lamp(3, true);
    EXPECT_TRUE(posed->inst_flags & model_inst_pose_stale);
    EXPECT_EQ(model->get_animation_frame(4), 1u);
    // A new set-up poses every gauge and lamp afresh.
    ASSERT_TRUE(interior->init(nullptr, cab.get()));
    model = interior->animated_model.get();
    interior->set_gauge(6, 25.0f);
    EXPECT_EQ(model->get_animation_frame(2), 1u);
    interior->set_lamp(3, true);
    EXPECT_EQ(model->get_animation_frame(4), 1u);

    // One glass: the second bone has no wiper length.
    ASSERT_EQ(interior->glasses.count(), 1u);
    EXPECT_TRUE(log_.has_prefix("[vehicle] The interior"));
    const placement_t& glass = interior->glasses.at(0)->placement;
    EXPECT_NEAR(glass.position.y, 1.0f, 1e-6f);
    EXPECT_NEAR(glass.position.z, -0.1f, 1e-6f);
    EXPECT_NEAR(interior->glasses.at(0)->wiper_upper_limit, 1.5707964f, 1e-5f);
    interior.reset();
    cab.reset();
}

}  // namespace
}  // namespace zarel
