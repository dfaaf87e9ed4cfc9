// Near-equality checks for the maths value types.
#pragma once

#include <gtest/gtest.h>

#include "zlcore/math/mat_sq.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel::testing {

// Non-fatal checks, so one bad component does not hide the others. A NaN fails at any tolerance.
inline void expect_vec3_near(const vec3_t& a, const vec3_t& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Compares components, not rotations: q and -q turn alike but do not match here.
inline void expect_quat_near(const quat_t& a, const quat_t& b, float tolerance = 1e-6f)
{
    EXPECT_NEAR(a.w, b.w, tolerance);
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The reported element i is row i / 4, column i % 4.
inline void expect_mat4_near(const mat4_t& a, const mat4_t& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// Sums in double and narrows once at the end, so its rounding stays well below the tolerances used
// with it.
inline mat4_t naive_product(const mat4_t& a, const mat4_t& b)  // b · a
{
    mat4_t r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(b.at(row, k)) * double(a.at(k, col));
            r.at(row, col) = float(sum);
        }
    return r;
}

}  // namespace zarel::testing
