/*
 * Builds, grows, moves and compares volumes kept as a minimum and a maximum on five axes. Every
 * function relies on the same axis order and on the halved diagonals, so a change to either must
 * be made in all of them.
 */
#include "zlcore/math/kdop_bounds.h"

#include <algorithm>

namespace zarel {

kdop_bounds_t kdop_bounds_t::of_box(const vec3_t& lo, const vec3_t& hi)
{
    kdop_bounds_t k;
    k.minima[0] = lo.x, k.minima[1] = lo.y, k.minima[2] = lo.z;
    k.maxima[0] = hi.x, k.maxima[1] = hi.y, k.maxima[2] = hi.z;
    k.minima[3] = (lo.z + lo.x) * 0.5f;
    k.maxima[3] = (hi.z + hi.x) * 0.5f;
    // x - z is least at low x and high z: for x 0 to 2 and z 0 to 4 the range is -2 to 1.
    k.minima[4] = (lo.x - hi.z) * 0.5f;
    k.maxima[4] = (hi.x - lo.z) * 0.5f;
    return k;
}

// Clears the two leading words as well as the ranges.
void kdop_bounds_t::reset(kdop_bounds_t& k) { k = kdop_bounds_t{}; }

void kdop_bounds_t::add_point(kdop_bounds_t& k, const vec3_t& p)
{
    const float values[5] = {p.x, p.y, p.z, (p.z + p.x) * 0.5f, (p.x - p.z) * 0.5f};
    for (int i = 0; i < 5; ++i) {
        k.minima[i] = std::min(k.minima[i], values[i]);
        k.maxima[i] = std::max(k.maxima[i], values[i]);
    }
}

void kdop_bounds_t::add_bounds(kdop_bounds_t& k, const kdop_bounds_t& other)
{
    for (int i = 0; i < 5; ++i) {
        k.minima[i] = std::min(k.minima[i], other.minima[i]);
        k.maxima[i] = std::max(k.maxima[i], other.maxima[i]);
    }
}

bool kdop_bounds_t::overlap(const kdop_bounds_t& a, const kdop_bounds_t& b)
{
    for (int i = 0; i < 5; ++i)
        if (a.maxima[i] < b.minima[i] || a.minima[i] > b.maxima[i])
            return false;
    return true;
}

vec3_t kdop_bounds_t::centre(const kdop_bounds_t& k)
{
    return {(k.minima[0] + k.maxima[0]) * 0.5f, (k.minima[1] + k.maxima[1]) * 0.5f,
            (k.minima[2] + k.maxima[2]) * 0.5f};
}

void kdop_bounds_t::translate(kdop_bounds_t& k, const vec3_t& offset)
{
    // Each axis value is linear in the point, so the offset's own axis values shift the ranges
    // exactly.
    const float moves[5] = {offset.x, offset.y, offset.z, (offset.x + offset.z) * 0.5f,
                            (offset.x - offset.z) * 0.5f};
    for (int i = 0; i < 5; ++i) {
        k.minima[i] += moves[i];
        k.maxima[i] += moves[i];
    }
}

// A move of up to distance in both x and z changes a halved diagonal by at most distance, so one
// amount serves all five axes.
void kdop_bounds_t::widen(kdop_bounds_t& k, float distance)
{
    for (int i = 0; i < 5; ++i) {
        k.minima[i] -= distance;
        k.maxima[i] += distance;
    }
}

}  // namespace zarel
