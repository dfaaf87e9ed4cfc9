// MT19937 generator owned by its user: each draw also computes the word at the
// same position of the next generation into the other half of the state, so
// no draw pays for a whole twist. Seed before the first draw.
#pragma once

#include <cstdint>

namespace zarel {

struct mt_random_t {
    static constexpr int state_words = 624;

    uint32_t half = 0;      // which half holds the current generation
    uint32_t position = 0;  // 0 to 623
    uint32_t state[2][state_words] = {};

    static void seed(mt_random_t& generator, uint32_t seed);
    static uint32_t next(mt_random_t& generator);
};

// The generator's next word as a float in [0, 1): its top 23 bits times 2^-23.
float random_float01(mt_random_t& generator);
// a + (b - a) x the next random_float01: in [a, b) for a below b.
float random_range(mt_random_t& generator, float a, float b);

// The engine's rand: 15-bit results (0 to 32767) of the runtime's linear
// congruential sequence, one sequence per thread, each starting from seed 1
// until rand_seed gives it another. The C library's rand is never used, so
// that a seeded run repeats on every platform.
int32_t rand();
void rand_seed(uint32_t seed);

// rand divided by 32767: a float in [0, 1].
float rand_unit_float();

}  // namespace zarel
