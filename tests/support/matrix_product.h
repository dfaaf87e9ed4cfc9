// The product a · b of two matrices worked out element by element, and a
// perspective projection: the references that the engine's transforms are
// checked against.
#pragma once

#include <cmath>

#include "zlcore/math/mat_sq.h"

namespace zarel::test {

inline mat4_t times(const mat4_t& a, const mat4_t& b)
{
    mat4_t out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out.at(r, c) += a.at(r, k) * b.at(k, c);
    return out;
}

// Looking down -z, depth from near to far mapped to -1 .. 1.
inline mat4_t perspective(float fov_y, float near, float far)
{
    const float f = 1.0f / std::tan(fov_y / 2);
    mat4_t m{};
    m.at(0, 0) = f;
    m.at(1, 1) = f;
    m.at(2, 2) = (near + far) / (near - far);
    m.at(2, 3) = 2 * near * far / (near - far);
    m.at(3, 2) = -1.0f;
    return m;
}

}  // namespace zarel::test
