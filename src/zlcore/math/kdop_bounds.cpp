#include "zlcore/math/kdop_bounds.h"

#include <algorithm>

namespace zarel {

void kdop_bounds_t::reset(kdop_bounds_t& k) { k = kdop_bounds_t{}; }

void kdop_bounds_t::add_point(kdop_bounds_t& k, const vec3_t& p)
{
    const float values[5] = {p.x, p.y, p.z, (p.z + p.x) * 0.5f, (p.x - p.z) * 0.5f};
    for (int i = 0; i < 5; ++i) {
        k.minima[i] = std::min(k.minima[i], values[i]);
        k.maxima[i] = std::max(k.maxima[i], values[i]);
    }
}

}  // namespace zarel
