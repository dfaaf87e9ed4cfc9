/*
 * Covers the small vector and scalar helpers with hand-computed values, mostly at the edges where
 * their behaviour could surprise a caller. There are two families with similar names: static
 * members of the vector type and free functions. They differ on purpose-built cases here, such as
 * which end a blend weight belongs to and whether a very short vector is normalised, so swapping
 * one for the other changes results. The last test converts float positions to offsets from a
 * fixed-point integer origin.
 */
#include "zlcore/math/vec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "math_expect.h"
#include "zlcore/math/scalar.h"

namespace zarel {
namespace {

using testing::expect_vec3_near;

TEST(vec, normalize_refuses_short_vectors)
{
    // Its length is about 0.0017, which is under the limit. The vector stays as it was, so a
    // caller must check the result before treating it as a unit vector.
    vec3_t tiny{0.001f, 0.001f, 0.001f};
    EXPECT_FALSE(vec3_t::normalize(tiny));
    EXPECT_EQ(tiny, (vec3_t{0.001f, 0.001f, 0.001f}));
    vec3_t zero{0, 0, 0};
    EXPECT_FALSE(vec3_t::normalize(zero));
    vec3_t v{3, 0, -4};
    EXPECT_TRUE(vec3_t::normalize(v));
    expect_vec3_near(v, {0.6f, 0, -0.8f});
}

TEST(vec, products_and_blends)
{
    expect_vec3_near(vec3_t::cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    expect_vec3_near(vec3_t::cross({1, 2, 3}, {4, 5, 6}), {-3, 6, -3});
    EXPECT_FLOAT_EQ(vec3_t::length_squared({1, 2, 3}), 14);
    // Here t is the weight of the second vector: x is 0 + 0.25 · 4 = 1 and y is 10 + 0.25 · 10 =
    // 12.5.
    expect_vec3_near(vec3_t::lerp({0, 10, -2}, {4, 20, 2}, 0.25f), {1, 12.5f, -1});
    vec3_t a{1, 5, -3};
    vec3_min_assign(a, {2, -1, -3});
    EXPECT_EQ(a, (vec3_t{1, -1, -3}));
    vec3_max_assign(a, {0, 4, 7});
    EXPECT_EQ(a, (vec3_t{1, 4, 7}));
    // Only x and z count: the differences 3 and 4 give 5, and the 150 in height is ignored.
    EXPECT_FLOAT_EQ(vec3_distance_xz({1, 100, 2}, {4, -50, 6}), 5);
    // Halves round away from zero, so -1.5 becomes -2 and not -1.
    EXPECT_EQ(vec3_round({1.5f, -1.5f, 2.49f}), (vec3_t{2, -1, 2}));
    // The first argument is the line and the second is projected onto it: the dot product 10 over
    // the squared length 25 gives 0.4, and 0.4 · 5 = 2.
    expect_vec3_near(vec3_project_onto({0, 0, 5}, {3, 4, 2}), {0, 0, 2});
    EXPECT_FLOAT_EQ(float_sqrt(2.25f), 1.5f);
    EXPECT_FLOAT_EQ(float_floor(-0.5f), -1);
}

TEST(vec, free_helpers_weigh_and_measure_as_the_engine_services_state)
{
    // vec3_lerp gives t to the first vector, the reverse of vec_t::lerp.
    expect_vec3_near(vec3_lerp({0, 10, -2}, {4, 20, 2}, 0.25f), {3, 17.5f, 1});
    expect_vec3_near(vec3_lerp({1, 2, 3}, {5, 6, 7}, 1.0f), {1, 2, 3});
    EXPECT_FLOAT_EQ(vec3_distance({1, 2, 3}, {4, 6, 3}), 5);
    EXPECT_FLOAT_EQ(vec3_distance_squared({1, 2, 3}, {4, 6, 3}), 25);
    // Unlike vec_t::normalize it also scales vectors below the threshold.
    vec3_t tiny{0.001f, 0, 0};
    vec3_normalize(tiny);
    expect_vec3_near(tiny, {1, 0, 0});
    EXPECT_FLOAT_EQ(vec3_length({2, -3, 6}), 7);
}

// Never past the target, from either side; a step of 0 stays.
TEST(vec, move_towards_stops_at_the_target)
{
    // In the second row 0.9 + 0.25 would reach 1.15, so the result is cut to the target 1. The
    // fourth does the same going down.
    const struct {
        float current, target, step, result;
    } cases[] = {{0, 1, 0.25f, 0.25f}, {0.9f, 1, 0.25f, 1}, {1, -1, 0.5f, 0.5f}, {-0.8f, -1, 0.5f, -1},
                 {0.5f, 0.5f, 0.1f, 0.5f}, {0.3f, 1, 0, 0.3f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(move_towards(c.current, c.target, c.step), c.result) << c.current << " " << c.target;
}

TEST(vec, angle_cosine)
{
    // A zero vector has no angle, and the result is then 1, as if the directions agreed.
    EXPECT_FLOAT_EQ(vec3_angle_cos({0, 0, 0}, {1, 2, 3}), 1);
    EXPECT_FLOAT_EQ(vec3_angle_cos({0.01f, 0, 0}, {0.01f, 0, 0}), 1);  // lengths below 0.001
    EXPECT_NEAR(vec3_angle_cos({1, 0, 0}, {0, 3, 0}), 0, 1e-7f);
    EXPECT_FLOAT_EQ(vec3_angle_cos({2, 0, 0}, {-5, 0, 0}), -1);
    EXPECT_NEAR(vec3_angle_cos({1, 1, 0}, {1, 0, 0}), 0.70710678f, 1e-6f);
    // Rounding must not leave the cosine's range.
    float c = vec3_angle_cos({0.1f, 0.7f, 0.3f}, {0.1f, 0.7f, 0.3f});
    EXPECT_LE(c, 1.0f);
}

TEST(vec, position_relative_to_integer_origin)
{
    struct origin_case {
        vec3_t position;
        int32_t origin[3];
        vec3_t expected;
        float tolerance;
    };
    // Origins are in units of 1/256, so 1000 · 256 means 1000 and x leaves 0.75. The second row
    // has tolerance 0 because its values are exact in float. In the last row results near 16
    // million have a float spacing of 1, hence the tolerance of 2.
    const origin_case cases[] = {
        {{1000.75f, -3.5f, 0.1f}, {1000 * 256, 0, 0}, {0.75f, -3.5f, 0.1f}, 1e-6f},
        {{100000.5f, -100000.25f, 3.0f}, {100000 * 256, -100000 * 256, 256}, {0.5f, -0.25f, 2.0f}, 0},
        {{-12.3f, 7.9f, 0}, {-12 * 256, 8 * 256, 0}, {-0.3f, -0.1f, 0}, 1e-5f},
        // Origins far apart in 32-bit terms: the difference does not wrap.
        {{-8.0e6f, 8.0e6f, 0}, {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0},
         {-8.0e6f - 2147483647.0f / 256, 8.0e6f + 2147483648.0f / 256, 0}, 2},
    };
    for (const origin_case& c : cases)
        expect_vec3_near(position_relative_to_origin(c.position, c.origin), c.expected, c.tolerance);
}

}  // namespace
}  // namespace zarel
