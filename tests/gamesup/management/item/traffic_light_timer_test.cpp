#include "gamesup/management/item/traffic_light_timer.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

// The controller's clock: 11 s of red against green, 2 s of amber between.
TEST(traffic_light_timer, cycles_the_two_groups_through_four_phases)
{
    const struct {
        float step;
        uint32_t phase;
        uint32_t group0;
        uint32_t group1;
        float elapsed;
    } steps[] = {
        {0.0f, 0, 2, 4, 0.0f},  // red against green
        {11.0f, 0, 2, 4, 11.0f}, // a phase ends only once it is passed
        {0.5f, 1, 3, 1, 0.5f},   // red with amber against amber
        {2.0f, 2, 4, 2, 0.5f},   // green against red
        {10.5f, 2, 4, 2, 11.0f},
        {1.0f, 3, 1, 3, 1.0f},
        {2.0f, 0, 2, 4, 1.0f},
    };
    traffic_light_timer_u timer;
    timer.set_durations(11.0f, 2.0f);
    for (const auto& s : steps) {
        timer.update(s.step);
        SCOPED_TRACE(testing::Message() << "after " << s.step);
        EXPECT_EQ(timer.phase, s.phase);
        EXPECT_EQ(timer.states[0], s.group0);
        EXPECT_EQ(timer.states[1], s.group1);
        EXPECT_EQ(timer.elapsed, s.elapsed);
    }
}

TEST(traffic_light_timer, one_long_step_passes_whole_cycles)
{
    const struct {
        float step;
        uint32_t phase;
        float elapsed;
    } cases[] = {{30.0f, 0, 4.0f}, {26.0f, 3, 2.0f}, {26.0f * 1000.0f + 12.0f, 1, 1.0f}};
    for (const auto& c : cases) {
        traffic_light_timer_u timer;
        timer.set_durations(11.0f, 2.0f);
        timer.update(c.step);
        EXPECT_EQ(timer.phase, c.phase) << c.step;
        EXPECT_EQ(timer.elapsed, c.elapsed) << c.step;
    }
    // A step far beyond what subtraction can shorten still ends.
    traffic_light_timer_u timer;
    timer.set_durations(11.0f, 2.0f);
    timer.update(1e30f);
    EXPECT_LT(timer.elapsed, 26.0f);
}

}  // namespace
}  // namespace zarel
