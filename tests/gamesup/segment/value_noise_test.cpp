#include "gamesup/segment/value_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "../management/map_test_support.h"
#include "gamesup/segment/vegetation_pattern.h"
#include "support/temp_folder.h"
#include "system/system_memory.h"
#include "zlcore/math/mt_random.h"

namespace zarel::test {
namespace {

// The tables of the whole process: each case takes them and gives them back.
class noise_tables : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(noise_table_a(), nullptr) << "another test kept the tables";
        noise_tables_acquire();
    }
    void TearDown() override { noise_tables_release(); }

    static float a(uint32_t i, uint32_t j) { return noise_table_a()[i * 256 + j]; }
    static float b(uint32_t i, uint32_t j) { return noise_table_b()[i * 256 + j]; }
};

// Worked out in double from the lattice hash, the smoothing, the cosine
// interpolation (pi as 3.1415927) and the three octaves.
TEST_F(noise_tables, values_match_the_formulas_worked_in_double)
{
    const struct {
        const char* what;
        float value;
        double expected;
    } cases[] = {
        {"lattice(0)", noise_lattice(0), -0.2817910},
        {"smoothed(0, 0)", noise_smoothed(0, 0), 0.0074298},
        {"value_noise(0, 0)", value_noise(0.0f, 0.0f), 0.0097516},
        {"A[1][0]", a(1, 0), -0.1045469},
        {"B[1][1]", b(1, 1), -0.0370642},
        {"A[3][7]", a(3, 7), -0.2838714},
        {"B[3][7]", b(3, 7), -0.1354975},
        {"A[255][255]", a(255, 255), -0.2080406},
        {"B[100][200]", b(100, 200), 0.2089511},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, c.expected, 1e-5) << c.what;
    // Every octave samples the lattice point at the origin.
    EXPECT_NEAR(value_noise(0.0f, 0.0f), 1.3125 * noise_smoothed(0, 0), 1e-6);
    // Signed overflow would be undefined: these wrap in 32 bits.
    for (const int32_t n : {INT32_MAX, INT32_MIN, -1}) {
        const float value = noise_lattice(n);
        EXPECT_TRUE(value > -1.0f && value <= 1.0f) << n;
    }
}

TEST_F(noise_tables, half_steps_of_the_tables_meet_at_the_lattice)
{
    for (const uint32_t i : {0u, 1u, 17u, 127u}) {
        for (const uint32_t k : {0u, 3u, 64u, 127u}) {
            EXPECT_FLOAT_EQ(a(i, 2 * k), value_noise(float(i), float(k))) << i << ", " << k;
            EXPECT_FLOAT_EQ(b(2 * i, 2 * k), a(i, 2 * k)) << i << ", " << k;
        }
    }
}

// The build reads the lattice from values hashed beforehand: every entry
// must be the very float value_noise gives, up to the last row and column
// (the highest octave's neighbours are the farthest it reads).
TEST_F(noise_tables, every_entry_is_value_noise_at_its_point)
{
    uint32_t differing = 0;
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t j = 0; j < 256; ++j)
            differing += a(i, j) != value_noise(float(i), float(j) * 0.5f) ||
                         b(i, j) != value_noise(float(i) * 0.5f, float(j) * 0.5f);
    EXPECT_EQ(differing, 0u);
}

TEST_F(noise_tables, lookups_take_the_nearest_entry_and_wrap)
{
    const float* table = noise_table_b();
    const struct {
        double x, z;
        uint32_t i, j;
    } cases[] = {
        {256.4, -0.6, 0, 255}, {2.5, 3.5, 2, 4}, {-0.5, 255.5, 0, 0}, {1e12 + 7, 0.0, 7, 0}, {NAN, 1.0, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(noise_table_at(table, c.x, c.z), b(c.i, c.j)) << c.x << ", " << c.z;
}

TEST(noise_tables_count, are_counted_and_freed_at_the_last_release)
{
    ASSERT_EQ(noise_table_a(), nullptr);
    const int64_t before = memory_statistic();
    noise_tables_acquire();
    const float* first = noise_table_a();
    noise_tables_acquire();
    EXPECT_EQ(noise_table_a(), first);
    EXPECT_EQ(memory_statistic() - before, int64_t(2 * 256 * 256 * sizeof(float)));
    noise_tables_release();
    EXPECT_EQ(noise_table_a(), first);
    EXPECT_NE(noise_table_b(), nullptr);
    noise_tables_release();
    EXPECT_EQ(noise_table_a(), nullptr);
    EXPECT_EQ(noise_table_b(), nullptr);
    EXPECT_EQ(memory_statistic(), before);
}

// Across the square's edges too: the pattern is laid tile beside tile.
double wrapped_distance(const vec3_t& p, const vec3_t& q)
{
    double dx = std::fabs(double(p.x) - q.x);
    double dz = std::fabs(double(p.z) - q.z);
    dx = std::min(dx, 1.0 - dx);
    dz = std::min(dz, 1.0 - dz);
    return std::sqrt(dx * dx + dz * dz);
}

TEST(vegetation_pattern, points_are_spread_and_the_table_is_the_generators)
{
    EXPECT_EQ(vegetation_pattern[0], (vec3_t{0.035161f, 0.0f, 0.017327f}));
    EXPECT_EQ(vegetation_pattern[1], (vec3_t{0.037455f, 0.0f, 0.052194f}));
    EXPECT_EQ(vegetation_pattern[2], (vec3_t{0.037840f, 0.0f, 0.108390f}));
    EXPECT_EQ(vegetation_pattern[vegetation_pattern_size - 1], (vec3_t{0.0f, 0.0f, 0.0f}));
    double closest = 1.0;
    for (uint32_t i = 0; i < vegetation_pattern_size; ++i) {
        const vec3_t& p = vegetation_pattern[i];
        EXPECT_TRUE(p.x >= 0.0f && p.x < 1.0f && p.y == 0.0f && p.z >= 0.0f && p.z < 1.0f) << i;
        for (uint32_t k = i + 1; k < vegetation_pattern_size; ++k)
            closest = std::min(closest, wrapped_distance(p, vegetation_pattern[k]));
    }
    EXPECT_GE(closest, 0.0101);

    // The kept table is what the generator writes.
    temp_folder_t folder;
    const std::string made = folder / "pattern.cpp";
    const std::string command = std::string(MAKE_VEGETATION_PATTERN_EXE) + " '" + made + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(read_text_file(made), read_text_file(VEGETATION_PATTERN_SOURCE));
}

// 9 tiles of the pattern in one tree: every point is found at its tile's
// offset under its id, and a small box finds only what lies in it.
TEST(vegetation_pattern, the_tree_holds_every_tile_point_once)
{
    vegetation_pattern_tree_build();
    const box_tree_t& tree = vegetation_pattern_tree();
    ASSERT_NE(tree.root(), nullptr);
    kdop_bounds_t everything = kdop_bounds_t::of_box({-1, -1, -1}, {4, 1, 4});
    std::set<uint32_t> ids;
    box_tree_for_each_leaf(tree.root(), everything, [&](const kdop_bounds_t& leaf) {
        for (uint32_t i = 0; i < box_tree_leaf_count(leaf); ++i) {
            const uint32_t id = box_tree_leaf_id(leaf, i);
            EXPECT_TRUE(ids.insert(id).second) << id;
            const vec3_t at = vegetation_pattern_point(id);
            // A leaf is exactly its points: no margin.
            EXPECT_TRUE(leaf.minima[0] <= at.x && at.x <= leaf.maxima[0] && leaf.maxima[0] - leaf.minima[0] <= 0.001f);
        }
    });
    EXPECT_EQ(ids.size(), size_t(9 * vegetation_pattern_size));
    EXPECT_TRUE(ids.count(vegetation_pattern_id(8, 615)));

    // Tile 5 lies at (2, 1): its first point is found there and nowhere else.
    const vec3_t first = vegetation_pattern[0] + vec3_t{2.0f, 0.0f, 1.0f};
    kdop_bounds_t around;
    kdop_bounds_t::add_point(around, first);
    kdop_bounds_t::widen(around, 0.005f);
    std::vector<uint32_t> found;
    box_tree_for_each_leaf(tree.root(), around, [&](const kdop_bounds_t& leaf) {
        for (uint32_t i = 0; i < box_tree_leaf_count(leaf); ++i)
            found.push_back(box_tree_leaf_id(leaf, i));
    });
    EXPECT_EQ(found, (std::vector<uint32_t>{vegetation_pattern_id(5, 0)}));
    vegetation_pattern_tree_free();
    EXPECT_EQ(vegetation_pattern_tree().root(), nullptr);
}

// The square index answers every box as the tree's walk does: the points
// inside on all five axes, in the walk's order (the placers draw their
// generators in that order, so another order grows other plants). Boxes of
// cell sizes all over the tiles, and the odd ones: empty, past the tiles,
// infinite, not a number, one point's own box.
TEST(vegetation_pattern, the_index_finds_the_points_of_a_walk_of_the_tree_in_its_order)
{
    vegetation_pattern_tree_build();
    const box_tree_t& tree = vegetation_pattern_tree();
    ASSERT_NE(tree.root(), nullptr);
    const auto walk = [&](const kdop_bounds_t& bound) {
        std::vector<vec3_t> found;
        box_tree_for_each_leaf(tree.root(), bound, [&](const kdop_bounds_t& leaf) {
            for (uint32_t i = 0; i < box_tree_leaf_count(leaf); ++i) {
                const vec3_t p = vegetation_pattern_point(box_tree_leaf_id(leaf, i));
                const float axes[5] = {p.x, p.y, p.z, (p.z + p.x) * 0.5f, (p.x - p.z) * 0.5f};
                bool inside = true;
                for (int a = 0; a < 5; ++a)
                    inside = inside && !(axes[a] < bound.minima[a] || axes[a] > bound.maxima[a]);
                if (inside)
                    found.push_back(p);
            }
        });
        return found;
    };
    const auto indexed = [](const kdop_bounds_t& bound) {
        std::vector<vec3_t> found;
        vegetation_pattern_index().for_each_inside(bound, [&](const vec3_t& p) { found.push_back(p); });
        return found;
    };
    const auto box_of = [](std::initializer_list<vec3_t> corners) {
        kdop_bounds_t bound;
        for (const vec3_t& c : corners)
            kdop_bounds_t::add_point(bound, c);
        return bound;
    };
    const float inf = INFINITY, nan = NAN;
    kdop_bounds_t not_a_number;
    for (int a = 0; a < 5; ++a)
        not_a_number.minima[a] = not_a_number.maxima[a] = nan;
    kdop_bounds_t half_not_a_number = box_of({{0.5f, 0, 0.5f}, {1.5f, 0, 1.5f}});
    half_not_a_number.maxima[0] = nan;
    const vec3_t some_point = vegetation_pattern[17] + vegetation_pattern_offsets[4];
    const struct {
        const char* what;
        kdop_bounds_t bound;
        bool finds_some;
    } odd[] = {
        {"empty", kdop_bounds_t{}, false},
        {"all the tiles", box_of({{0, 0, 0}, {3, 0, 3}}), true},
        {"past the tiles", box_of({{3.5f, 0, 3.5f}, {9, 0, 9}}), false},
        {"below the tiles", box_of({{-2, 0, -2}, {-0.5f, 0, -0.5f}}), false},
        {"reaching past both ends", box_of({{-1, 0, 2.5f}, {5, 0, 7}}), true},
        {"infinite", box_of({{-inf, 0, 0}, {inf, 0, 0}, {0, 0, -inf}, {0, 0, inf}}), true},
        {"above the ground", box_of({{0, 1, 0}, {3, 2, 3}}), false},
        {"not a number", not_a_number, true},
        {"not a number on one face", half_not_a_number, true},
        {"one point's own box", box_of({some_point}), true},
        {"a thin diamond", box_of({{1.0f, 0, 1.2f}, {1.2f, 0, 1.0f}, {1.4f, 0, 1.2f}, {1.2f, 0, 1.4f}}), true},
    };
    for (const auto& c : odd) {
        SCOPED_TRACE(c.what);
        const std::vector<vec3_t> expected = walk(c.bound);
        EXPECT_EQ(!expected.empty(), c.finds_some);
        const std::vector<vec3_t> found = indexed(c.bound);
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i)
            ASSERT_TRUE(found[i].x == expected[i].x && found[i].z == expected[i].z) << i;
    }
    // Quads and triangles of a placer's sizes (a tenth of a tile to two
    // tiles), turned any way, anywhere on the tiles.
    mt_random_t random;
    mt_random_t::seed(random, 81);
    for (int k = 0; k < 2000; ++k) {
        SCOPED_TRACE(k);
        const float size = 0.1f + 1.9f * random_float01(random) * random_float01(random);
        const vec3_t at{3.0f * random_float01(random), 0.0f, 3.0f * random_float01(random)};
        const float turn = 6.2831853f * random_float01(random);
        const vec3_t along{std::cos(turn) * size, 0.0f, std::sin(turn) * size};
        const vec3_t across{-along.z * 0.7f, 0.0f, along.x * 0.7f};
        const kdop_bounds_t bound =
            k % 2 ? box_of({at, at + along, at + across}) : box_of({at, at + along, at + across, at + along + across});
        const std::vector<vec3_t> expected = walk(bound);
        const std::vector<vec3_t> found = indexed(bound);
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i)
            ASSERT_TRUE(found[i].x == expected[i].x && found[i].z == expected[i].z) << i;
    }
    vegetation_pattern_tree_free();
    EXPECT_TRUE(vegetation_pattern_index().empty());
}

// A controller holds the tables from its start to its teardown and builds
// the pattern tree at every start; another start takes no second use.
using noise_tables_controller = map_fixture;

TEST_F(noise_tables_controller, comes_with_the_start_and_goes_with_the_teardown)
{
    ASSERT_EQ(noise_table_a(), nullptr);
    const int64_t before = memory_statistic();
    controller->start();
    EXPECT_NE(noise_table_a(), nullptr);
    EXPECT_NE(noise_table_b(), nullptr);
    EXPECT_NE(vegetation_pattern_tree().root(), nullptr);
    controller->start();
    EXPECT_EQ(memory_statistic() - before, int64_t(2 * 256 * 256 * sizeof(float)));
    controller_owner.reset();
    run_deferred_unit_destruction();
    EXPECT_EQ(noise_table_a(), nullptr);
    EXPECT_EQ(vegetation_pattern_tree().root(), nullptr);
    EXPECT_EQ(memory_statistic(), before);
}

}  // namespace
}  // namespace zarel::test
