// Map positions that must be exact (nodes, segment origins, view anchors)
// are int32 in 1/256 m. Everything that makes or moves one goes through
// these helpers, which keep one rule at the edge of the range: a result that
// does not fit saturates (NaN reads 0), so a position never wraps round to
// the far side of the map.
#pragma once

#include <cmath>
#include <cstdint>

#include "zlcore/math/vec.h"

namespace zarel {

constexpr float fixed_per_metre = 256.0f;
constexpr float metres_per_fixed = 1.0f / 256.0f;

inline int32_t saturate_fixed(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

// Metres to 1/256 m, truncated toward zero, as stored maps were converted.
inline int32_t metres_to_fixed(float metres)
{
    const float scaled = metres * fixed_per_metre;
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 2147483648.0f)
        return INT32_MAX;
    if (scaled <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(scaled);
}

inline float fixed_to_metres(int32_t value) { return float(value) * metres_per_fixed; }

inline vec3_t fixed_to_metres(const int32_t* position)
{
    return {fixed_to_metres(position[0]), fixed_to_metres(position[1]), fixed_to_metres(position[2])};
}

// A coordinate moved by an amount in 1/256 m. The amount is at most a few
// int32 ranges wide, so the sum is exact in 64 bits before it saturates.
inline int32_t fixed_moved(int32_t value, int64_t amount) { return saturate_fixed(int64_t(value) + amount); }

inline void fixed_move(int32_t* position, const int32_t* amount)
{
    for (int axis = 0; axis < 3; ++axis)
        position[axis] = fixed_moved(position[axis], amount[axis]);
}

// The move only when every axis stays in range; false leaves the position
// as it was. Data that would be pinned at the map's edge is refused instead.
inline bool fixed_move_exact(int32_t* position, const int32_t* amount)
{
    int64_t moved[3];
    for (int axis = 0; axis < 3; ++axis) {
        moved[axis] = int64_t(position[axis]) + amount[axis];
        if (moved[axis] > INT32_MAX || moved[axis] < INT32_MIN)
            return false;
    }
    for (int axis = 0; axis < 3; ++axis)
        position[axis] = int32_t(moved[axis]);
    return true;
}

}  // namespace zarel
