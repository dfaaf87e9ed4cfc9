/*
 * Checks that fixed-point lines land in the same vertex list as the other debug lines, and that
 * the traffic speed follows the highway maximum set for a location.
 */
#include <gtest/gtest.h>

#include "gamesup/management/debug_lines_fixed.h"
#include "game/traffic_speed.h"
#include "render/debug_lines.h"

namespace zarel {
namespace {

TEST(game_world_helpers, fixed_point_lines_join_the_debug_lines)
{
    // Drawing empties the list, so this clears leftovers before the two lines add two vertices
    // each.
    lines_draw();
    const int32_t start[3] = {0, 256, -512};
    const int32_t end[3] = {2560, 256, 0};
    draw_line_fixed(end, start, 0xff00efff, nullptr);
    draw_line_float_fixed({1, 2, 3}, end, 0xffe0efff);
    EXPECT_EQ(lines_vertex_count(), 4u);
    lines_draw();
    EXPECT_EQ(lines_vertex_count(), 0u);
}

TEST(game_world_helpers, traffic_speed_is_the_locations_highway_maximum_in_metres_per_second)
{
    EXPECT_FLOAT_EQ(location_traffic_speed(), 41.666f);
    set_location_highway_speed_max(90.0f);
    // 90 km/h divided by 3.6 is 25 m/s.
    EXPECT_FLOAT_EQ(location_traffic_speed(), 25.0f);
    reset_location_traffic_speed();
    EXPECT_FLOAT_EQ(location_traffic_speed(), default_traffic_speed);
}

}  // namespace
}  // namespace zarel
