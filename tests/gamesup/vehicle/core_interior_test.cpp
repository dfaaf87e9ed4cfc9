// The cab interior's definition with its derived ranges, the gauge timing,
// and the glasses a definition can make.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/interior_data.h"
#include "gamesup/world/world_fixture.h"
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
