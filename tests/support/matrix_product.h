// The product a · b of two matrices worked out element by element, a move
// and a perspective projection: the references that the engine's transforms are
// checked against.
#pragma once

#include <cmath>

#include "zlcore/math/mat_sq.h"
#include "zlcore/math/vec.h"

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

// A move by `by`, nothing turned.
inline mat4_t moved(const vec3_t& by)
{
    mat4_t m{};
    for (int i = 0; i < 4; ++i)
        m.at(i, i) = 1.0f;
    m.at(0, 3) = by.x;
    m.at(1, 3) = by.y;
    m.at(2, 3) = by.z;
    return m;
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
