#include "gamesup/management/item/bezier.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

// The search as one point alone runs it: 25 halvings, each keeping the half
// whose end lies nearer.
float nearest_alone(const vec3_t& q3, const vec3_t& q2, const vec3_t& q1, const vec3_t& q0, const vec3_t& x)
{
    vec3_t a = q0;
    vec3_t b = q3;
    float t0 = 0.0f, t1 = 1.0f, m = 0.0f;
    for (int i = 0; i < 25; ++i) {
        m = (t0 + t1) * 0.5f;
        const vec3_t point = bezier_point(q3, q2, q1, q0, m);
        if (vec3_t::length_squared(x - b) > vec3_t::length_squared(x - a)) {
            t1 = m;
            b = point;
        } else {
            t0 = m;
            a = point;
        }
    }
    return m;
}

// Points searched side by side, in batches of every size, each get exactly
// the parameter they get alone: on an S bend, beside it, beyond either end
// and at an end.
TEST(bezier, points_searched_together_find_what_each_finds_alone)
{
    const vec3_t q0{0.0f, 0.0f, 0.0f}, q1{0.0f, 1.0f, -30.0f}, q2{25.0f, -2.0f, -40.0f}, q3{20.0f, 3.0f, -80.0f};
    const vec3_t points[] = {{0.0f, 0.0f, 0.0f},   {9.0f, 0.0f, -35.0f}, {-4.0f, 0.5f, -12.0f}, {30.0f, 0.0f, -70.0f},
                             {20.0f, 3.0f, -95.0f}, {5.0f, 0.0f, 10.0f},  {12.5f, 1.0f, -41.0f}};
    constexpr uint32_t point_count = sizeof points / sizeof points[0];
    for (uint32_t count = 1; count <= bezier_nearest_batch; ++count) {
        for (uint32_t first = 0; first + count <= point_count; ++first) {
            float found[bezier_nearest_batch] = {};
            bezier_nearest_parameters(q3, q2, q1, q0, points + first, count, found);
            for (uint32_t i = 0; i < count; ++i)
                EXPECT_EQ(found[i], nearest_alone(q3, q2, q1, q0, points[first + i]))
                    << "point " << first + i << " in a batch of " << count;
        }
    }
}

}  // namespace
}  // namespace zarel
