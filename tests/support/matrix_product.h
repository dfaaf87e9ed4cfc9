// The product a · b of two matrices worked out element by element: the
// reference that the engine's transforms are checked against.
#pragma once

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

}  // namespace zarel::test
