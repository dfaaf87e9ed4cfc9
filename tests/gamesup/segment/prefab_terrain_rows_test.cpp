#include "gamesup/segment/prefab_terrain_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zarel::test {
namespace {

constexpr float no_meeting = 1e30f;

// Rows in plan view (y 0): each starts at a point and runs along a unit
// direction; where two rows meet, each stops at its distance to that point.
TEST(prefab_terrain_rows, a_row_stops_where_it_meets_another)
{
    const float diagonal = std::sqrt(0.5f);
    const struct {
        const char* what;
        std::vector<vec3_t> starts, directions;
        std::vector<float> reaches;
    } cases[] = {
        // The sample crossroads' corner: the first row runs along the
        // prefab's side through the middle point, the last along the other
        // side; both meet at the corner, where the middle row starts.
        {"corner of a square",
         {{-15, 0, 4.5f}, {-15, 0, 15}, {-4.5f, 0, 15}},
         {{0, 0, 1}, {-diagonal, 0, diagonal}, {-1, 0, 0}},
         {10.5f, 0.0f, 10.5f}},
        // A notch between two arms: every row closes on the notch's far corner.
        {"notch",
         {{4, 0, 10}, {4, 0, 4}, {10, 0, 4}},
         {{1, 0, 0}, {diagonal, 0, diagonal}, {0, 0, 1}},
         {6.0f, 6.0f * std::sqrt(2.0f), 6.0f}},
        // Rows fanning out from a rounded corner never meet.
        {"fan",
         {{0, 0, 1}, {0.7071f, 0, 0.7071f}, {1, 0, 0}},
         {{0, 0, 1}, {diagonal, 0, diagonal}, {1, 0, 0}},
         {no_meeting, no_meeting, no_meeting}},
        // Parallel rows, and rows whose lines cross behind their starts.
        {"parallel", {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 0, 1}}, {no_meeting, no_meeting}},
        {"crossing behind", {{0, 0, 0}, {2, 0, 0}}, {{-diagonal, 0, diagonal}, {diagonal, 0, diagonal}},
         {no_meeting, no_meeting}},
        // The nearer meeting wins: row 0 meets row 1 at 2 m, row 2 at 5 m.
        {"nearest meeting",
         {{0, 0, 0}, {2, 0, -2}, {5, 0, -5}},
         {{1, 0, 0}, {0, 0, 1}, {0, 0, 1}},
         {2.0f, 2.0f, 5.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> reaches = prefab_terrain_row_reaches(c.starts, c.directions);
        ASSERT_EQ(reaches.size(), c.reaches.size());
        for (size_t k = 0; k < reaches.size(); ++k) {
            if (c.reaches[k] == no_meeting)
                EXPECT_GT(reaches[k], 1e30f) << k;
            else
                EXPECT_NEAR(reaches[k], c.reaches[k], 1e-4f) << k;
        }
    }
}

// A seam shares the columns of a row before it stopped: the run of
// vertices on the stop point is left out, with the last column that runs
// into it.
TEST(prefab_terrain_rows, open_columns_end_before_the_stop_point)
{
    const auto row = [](const std::vector<float>& along) {
        std::vector<segment_vertex_t> out(along.size());
        for (size_t l = 0; l < along.size(); ++l)
            out[l].position = {along[l], 0.0f, 0.0f};
        return out;
    };
    const struct {
        const char* what;
        std::vector<float> along;
        uint32_t open;
    } cases[] = {
        {"never stopped", {0, 0, 24, 48, 72}, 4},
        {"stopped after the second column", {0, 0, 10.5f, 10.5f, 10.5f}, 1},
        {"stopped at its start", {0, 0, 0, 0, 0}, 0},
        {"stopped at its last column", {0, 5, 10, 12, 12}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<segment_vertex_t> vertices = row(c.along);
        EXPECT_EQ(prefab_terrain_row_open_columns(vertices.data(), uint32_t(vertices.size() - 1)), c.open);
    }
}

}  // namespace
}  // namespace zarel::test
