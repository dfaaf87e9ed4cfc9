// The traffic's draws from its seeded generators, so that a seed replays
// the same traffic.
#pragma once

#include <cstdint>

#include "zlcore/math/mt_random.h"

namespace zarel {

// A fraction in [0, 1) from the top 23 bits of one draw.
inline float traffic_random_fraction(mt_random_t& generator)
{
    return float(mt_random_t::next(generator) >> 9) * (1.0f / 8388608.0f);
}

// An index below n: the high word of draw x n.
inline uint32_t traffic_random_index(mt_random_t& generator, uint32_t n)
{
    return uint32_t((uint64_t(mt_random_t::next(generator)) * n) >> 32);
}

}  // namespace zarel
