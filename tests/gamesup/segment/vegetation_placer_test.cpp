// Where plants stand: quads cut to the band of distances from the road edge,
// the pattern points a cell takes (the same ones every time, none twice
// across a shared edge, none outside), the triangle and height of a point,
// and the ground's shade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gamesup/segment/segment.h"
#include "gamesup/segment/vegetation_pattern.h"
#include "gamesup/segment/vegetation_placer.h"

namespace zarel::test {
namespace {

class vegetation_placement : public ::testing::Test {
protected:
    void SetUp() override { vegetation_pattern_tree_build(); }
    void TearDown() override { vegetation_pattern_tree_free(); }

    // A quad of a right-side grid: rows run along -z, columns along +x
    // (c0, c2 on the nearer row, c0, c1 nearer the road).
    static void set_quad(vegetation_placer_t& placer, float x0, float x1, float z0, float z1,
                         const float heights[4] = nullptr)
    {
        placer.corner_count = 4;
        placer.corners[0] = {x0, heights ? heights[0] : 0.0f, z0};
        placer.corners[1] = {x0, heights ? heights[1] : 0.0f, z1};
        placer.corners[2] = {x1, heights ? heights[2] : 0.0f, z0};
        placer.corners[3] = {x1, heights ? heights[3] : 0.0f, z1};
    }
    static std::vector<vec3_t> collect(vegetation_placer_t& placer)
    {
        collect_pattern_points(placer);
        return placer.points;
    }
};

// Two rows of a grid beside a road edge at x = 0, 10 m quads along +x.
struct grid_t {
    std::vector<segment_vertex_t> vertices;
    uint32_t stride;
    explicit grid_t(uint32_t columns) : stride(columns + 1)
    {
        for (float z : {0.0f, -10.0f})
            for (uint32_t i = 0; i <= columns; ++i) {
                segment_vertex_t v;
                v.position = {10.0f * float(i), 0.0f, z};
                vertices.push_back(v);
            }
    }
};

TEST_F(vegetation_placement, quads_are_cut_to_the_band_by_squared_distances)
{
    const struct {
        const char* what;
        uint32_t column;
        float band_min, band_max;  // metres, squared here
        int32_t result;
        float c0x, c2x;  // the near row's corners after the cut
    } cases[] = {
        {"wholly inside", 1, 0.0f, 50.0f, 0, 10.0f, 20.0f},
        {"starts beyond the band", 1, 0.0f, 5.0f, -1, 0, 0},
        {"ends before the band", 0, 30.0f, 50.0f, 1, 0, 0},
        {"10 m quad cut at 5 m starts 2.5 m out", 0, 5.0f, 50.0f, 0, 2.5f, 10.0f},
        {"10 m quad ending at 5 m ends 2.5 m out", 0, 0.0f, 5.0f, 0, 0.0f, 2.5f},
    };
    grid_t grid(3);
    const vec3_t origin{100.0f, 0.0f, 50.0f};
    const vec3_t a = origin + grid.vertices[0].position;
    const vec3_t b = origin + grid.vertices[grid.stride].position;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vec3_t corners[4];
        const int32_t result = clip_quad_to_band(c.column, origin, corners, grid.vertices.data(), grid.stride, a, b,
                                                 c.band_min * c.band_min, c.band_max * c.band_max);
        EXPECT_EQ(result, c.result);
        if (result != 0)
            continue;
        EXPECT_FLOAT_EQ(corners[0].x - origin.x, c.c0x);
        EXPECT_FLOAT_EQ(corners[1].x - origin.x, c.c0x);  // the far row is cut alike
        EXPECT_FLOAT_EQ(corners[2].x - origin.x, c.c2x);
        EXPECT_FLOAT_EQ(corners[3].x - origin.x, c.c2x);
        EXPECT_FLOAT_EQ(corners[0].z - origin.z, 0.0f);
        EXPECT_FLOAT_EQ(corners[1].z - origin.z, -10.0f);
    }
}

TEST_F(vegetation_placement, cells_take_the_pattern_points_inside_them_once)
{
    vegetation_placer_t placer(4);
    placer.wrap_size = 7.0f;
    // Repeated collection: the same points in the same order.
    set_quad(placer, 3.0f, 13.0f, 4.0f, -6.0f);
    const std::vector<vec3_t> first = collect(placer);
    ASSERT_GT(first.size(), 50u);  // 100 m² of a 49 m² tile of 616 points
    EXPECT_EQ(collect(placer), first);
    for (const vec3_t& p : first) {
        EXPECT_TRUE(p.x >= 3.0f && p.x <= 13.0f && p.z <= 4.0f && p.z >= -6.0f) << p.x << ", " << p.z;
        EXPECT_EQ(p.y, 0.0f);
    }

    // Two cells sharing the edge x = 13 against their union: every point of
    // the union, and a point in both only on the shared edge (the union
    // stays within three tiles: 21 m would reach the fourth's first points).
    set_quad(placer, 13.0f, 20.0f, 4.0f, -6.0f);
    const std::vector<vec3_t> second = collect(placer);
    set_quad(placer, 3.0f, 20.0f, 4.0f, -6.0f);
    const std::vector<vec3_t> both = collect(placer);
    // The same pattern point reached from another tile may differ in the
    // last bits.
    auto has = [](const std::vector<vec3_t>& in, const vec3_t& p) {
        return std::any_of(in.begin(), in.end(), [&](const vec3_t& q) {
            return std::fabs(q.x - p.x) < 1e-4f && std::fabs(q.z - p.z) < 1e-4f;
        });
    };
    for (const vec3_t& p : both)
        EXPECT_TRUE(has(first, p) || has(second, p)) << p.x << ", " << p.z;
    size_t shared = 0;
    for (const vec3_t& p : first) {
        if (has(second, p)) {
            ++shared;
            EXPECT_NEAR(p.x, 13.0f, 1e-4f);
        }
    }
    EXPECT_EQ(first.size() + second.size() - shared, both.size());


    // A cell reaching past three tiles takes points in its first three only.
    placer.wrap_size = 2.0f;
    set_quad(placer, 0.5f, 9.5f, 1.5f, 0.5f);
    for (const vec3_t& p : collect(placer))
        EXPECT_LT(p.x, 6.0f);
    // A wrap size that is no positive number takes nothing.
    for (float wrap : {0.0f, -4.0f, NAN}) {
        placer.wrap_size = wrap;
        EXPECT_TRUE(collect(placer).empty()) << wrap;
    }
}

TEST_F(vegetation_placement, the_diagonal_picks_the_triangle_and_the_height)
{
    vegetation_placer_t placer(4);
    const float heights[4] = {0.0f, 2.0f, 4.0f, 10.0f};
    set_quad(placer, 0.0f, 10.0f, 0.0f, -10.0f, heights);
    const struct {
        const char* what;
        uint8_t side_flag;
        vec3_t point;
        bool accepted;
        float height;
    } cases[] = {
        {"near c0", 0, {2.0f, 0.0f, -2.0f}, true, 0.0f + 2.0f * 0.2f + 4.0f * 0.2f},
        {"near c3", 0, {8.0f, 0.0f, -8.0f}, true, 10.0f + (2.0f - 10.0f) * 0.2f + (4.0f - 10.0f) * 0.2f},
        {"on the diagonal", 0, {5.0f, 0.0f, -5.0f}, true, 3.0f},
        {"on an outer edge", 0, {0.0f, 0.0f, -4.0f}, true, 0.8f},
        {"wrong side flag near c0", 1, {2.0f, 0.0f, -2.0f}, false, 0.0f},
        {"wrong side flag near c3", 1, {8.0f, 0.0f, -8.0f}, false, 0.0f},
        {"outside in plan view", 0, {11.0f, 0.0f, -5.0f}, false, 0.0f},
        {"outside beyond c0", 0, {-0.5f, 0.0f, 0.5f}, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        placer.side_flag = c.side_flag;
        vec3_t point = c.point;
        EXPECT_EQ(quad_point_height(placer, point), c.accepted);
        if (c.accepted) {
            EXPECT_NEAR(point.y, c.height, 1e-5f);
        }
    }
    // A quad with the wrong side flag keeps none of the pattern points
    // inside its near triangle.
    placer.wrap_size = 10.0f;
    placer.side_flag = 0;
    const size_t right = collect(placer).size();
    placer.side_flag = 1;
    EXPECT_LT(collect(placer).size(), right / 4);

    // Triangles: one of no area in plan view takes nothing.
    vegetation_placer_t triangles(3);
    triangles.wrap_size = 10.0f;
    triangles.corners[0] = {0.0f, 0.0f, 0.0f};
    triangles.corners[1] = {10.0f, 5.0f, 0.0f};
    triangles.corners[2] = {0.0f, 0.0f, 10.0f};
    EXPECT_GT(collect(triangles).size(), 100u);
    triangles.corners[2] = {5.0f, 9.0f, 0.0f};
    EXPECT_TRUE(collect(triangles).empty());
    vec3_t on_the_line{2.0f, 0.0f, 0.0f};
    EXPECT_FALSE(quad_point_height(triangles, on_the_line));
}

TEST_F(vegetation_placement, the_ground_shade_is_a_grey_without_alpha)
{
    // Without noise tables the shade is 0.5: 127.5 rounds to 128.
    segment_t segment;
    EXPECT_EQ(segment_ground_shade_colour(segment, {3.0f, 0.0f, 4.0f}), 0x00808080u);
}

}  // namespace
}  // namespace zarel::test
