// The rules of the HUD's instruments as tables: the odometer's drums, the
// speed in mph, the short way of the round gauges, the destination's
// bearing (also at the destination), the markers, the damage warning, the
// low-fuel lamp and the gear labels.
#include <gtest/gtest.h>

#include <cmath>

#include "game/actors/hud_instruments.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

TEST(hud_instruments, odometer_drums)
{
    struct case_t {
        double miles;
        float digits[6];  // in drum digits: value / (15/512); a standing digit d shows d + 1
    };
    // At 7698.3 only the lowest drum turns; at 7699.5 the two nines and the
    // six stand half-way on, the seven and the zeros stand.
    const case_t cases[] = {
        {7698.3, {9.3f, 10.0f, 7.0f, 8.0f, 1.0f, 1.0f}},
        {7699.5, {10.5f, 10.5f, 7.5f, 8.0f, 1.0f, 1.0f}},
        {0.0, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {-5.0, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {NAN, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const case_t& c : cases)
        for (uint32_t digit = 0; digit < odometer_digits; ++digit)
            EXPECT_NEAR(odometer_drum_value(c.miles, digit) / odometer_digit_step, c.digits[digit], 1e-3)
                << c.miles << " digit " << digit;
}

TEST(hud_instruments, speed_in_mph)
{
    EXPECT_NEAR(hud_mph(26.8224f), 60.0f, 1e-3f);
    EXPECT_EQ(hud_mph(0.0f), 0.0f);
}

TEST(hud_instruments, round_gauges_take_the_short_way_or_jump)
{
    struct case_t {
        float from, to;
        bool travels;
    };
    const case_t cases[] = {{350.0f, 10.0f, false}, {10.0f, 350.0f, false}, {10.0f, 40.0f, true},
                            {90.0f, 260.0f, true},  {180.0f, 0.0f, true},   {0.0f, 0.0f, true}};
    for (const case_t& c : cases)
        EXPECT_EQ(gauge_short_way(c.from, c.to), c.travels) << c.from << " -> " << c.to;
    EXPECT_EQ(wrap_degrees(-10.0f), 350.0f);
    EXPECT_EQ(wrap_degrees(370.0f), 10.0f);
}

TEST(hud_instruments, destination_bearing)
{
    struct case_t {
        float fx, fz, vx, vz;
        bool known;
        float degrees;
    };
    const case_t cases[] = {
        {0, -1, 0, -1, true, 0.0f},       {0, -1, 1, 0, true, 90.0f},  {0, -1, -1, 0, true, 270.0f},
        {0, -1, 0, 1, true, 180.0f},      {0, -1, 0, 0, false, 0.0f},  {0, 0, 1, 0, false, 0.0f},
        {0.6f, -0.8f, 0.6f, -0.8f, true, 0.0f},
    };
    for (const case_t& c : cases) {
        float degrees = -1.0f;
        EXPECT_EQ(destination_bearing(c.fx, c.fz, c.vx, c.vz, degrees), c.known) << c.vx << "," << c.vz;
        if (c.known) {
            EXPECT_FALSE(std::isnan(degrees));
            EXPECT_NEAR(degrees, c.degrees, 1e-2f) << c.vx << "," << c.vz;
        } else {
            EXPECT_EQ(degrees, -1.0f) << "kept";
        }
    }
}

TEST(hud_instruments, markers_warning_and_lamp)
{
    EXPECT_EQ(marker_height(job_time_ratio(0, 600, true)), 95.0f);
    EXPECT_EQ(marker_height(job_time_ratio(600, 600, true)), 222.0f);
    EXPECT_EQ(marker_height(job_time_ratio(900, 600, true)), 222.0f);
    EXPECT_EQ(marker_height(job_time_ratio(300, 600, false)), 95.0f);
    EXPECT_EQ(marker_height(job_time_ratio(300, 0, true)), 95.0f);
    EXPECT_NEAR(damage_warning_opacity(0.625f), 0.5f, 1e-5f);
    EXPECT_EQ(damage_warning_opacity(0.5f), 0.0f);
    EXPECT_EQ(damage_warning_opacity(0.9f), 1.0f);
    EXPECT_EQ(damage_warning_opacity(NAN), 0.0f);
    EXPECT_FALSE(low_fuel_lamp(false, 0.09f));
    EXPECT_TRUE(low_fuel_lamp(true, 0.09f));
    EXPECT_FALSE(low_fuel_lamp(true, 0.1f));
}

// A vehicle file with fewer labels than gears: the gear past the list has
// no label and the text stays as it was.
TEST(hud_instruments, gear_labels_within_the_list_only)
{
    ASSERT_TRUE(acquire_default_unit_system());
    {
        transmission_names_u names;
        const char* labels[] = {"R", "N", "1"};
        ASSERT_TRUE(names.ratios.set_count(3));
        for (uint32_t i = 0; i < 3; ++i)
            names.ratios[i].assign_cstr(labels[i]);
        EXPECT_STREQ(gear_label(&names, -1), "R");
        EXPECT_STREQ(gear_label(&names, 1), "1");
        EXPECT_EQ(gear_label(&names, 2), nullptr);
        EXPECT_EQ(gear_label(&names, -2), nullptr);
        EXPECT_EQ(gear_label(nullptr, 0), nullptr);
    }
    release_default_unit_system();
}

}  // namespace
}  // namespace zarel
