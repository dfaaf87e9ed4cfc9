/*
 * Draws random numbers from two unconnected sources: a Mersenne Twister whose state the caller
 * owns, and a small congruential sequence kept per thread. Seeding fills one half of the twister's
 * state and twists it in place. Each draw then tempers a word of the current half and writes its
 * successor into the other, and the halves swap after the last word.
 */
#include "zlcore/math/mt_random.h"


namespace zarel {

namespace {

constexpr int shift_distance = 397;
constexpr uint32_t matrix_a = 0x9908B0DFu;
constexpr uint32_t upper_mask = 0x80000000u;
constexpr uint32_t lower_mask = 0x7FFFFFFFu;

uint32_t twist(uint32_t word, uint32_t following, uint32_t far_word)
{
    uint32_t y = (word & upper_mask) | (following & lower_mask);
    return far_word ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
}

uint32_t temper(uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace

void mt_random_t::seed(mt_random_t& generator, uint32_t seed)
{
    constexpr int n = state_words;
    uint32_t* s = generator.state[0];
    s[0] = seed;
    for (int i = 1; i < n; ++i)
        s[i] = 1812433253u * (s[i - 1] ^ (s[i - 1] >> 30)) + uint32_t(i);
    // In place, words past i - 227 and word 0 are already of the new generation.
    // The same twists in the same order, the wrap taken by ranges rather than
    // by a division a word: segment builds seed a generator per road.
    int i = 0;
    for (; i < n - shift_distance; ++i)
        s[i] = twist(s[i], s[i + 1], s[i + shift_distance]);
    for (; i < n - 1; ++i)
        s[i] = twist(s[i], s[i + 1], s[i + shift_distance - n]);
    s[n - 1] = twist(s[n - 1], s[0], s[shift_distance - 1]);
    generator.half = 0;
    generator.position = 0;
}

uint32_t mt_random_t::next(mt_random_t& generator)
{
    constexpr int n = state_words;
    const uint32_t i = generator.position;
    const uint32_t* current = generator.state[generator.half];
    uint32_t* coming = generator.state[generator.half ^ 1u];
    uint32_t taken = current[i];
    // At i = 623 the following word is the coming half's word 0, and from i = 227 the far word is
    // coming[i - 227]. Earlier draws wrote both, so positions must be taken in order.
    uint32_t following = i + 1 < n ? current[i + 1] : coming[0];
    uint32_t far_word = i + shift_distance < n ? current[i + shift_distance] : coming[i + shift_distance - n];
    coming[i] = twist(current[i], following, far_word);
    if (i + 1 < n) {
        generator.position = i + 1;
    } else {
        generator.position = 0;
        generator.half ^= 1u;
    }
    return temper(taken);
}

float random_float01(mt_random_t& generator)
{
    // Dropping 9 bits leaves 23, which a float holds exactly, so the largest result is 8388607 /
    // 8388608 and never rounds up to 1.
    return float(mt_random_t::next(generator) >> 9) * (1.0f / 8388608.0f);
}

float random_range(mt_random_t& generator, float a, float b) { return a + random_float01(generator) * (b - a); }

namespace {
thread_local uint32_t rand_state = 1;
}  // namespace

int32_t rand()
{
    // Unsigned wrap-around supplies the modulus 2^32. From state 1 the sum is 2745024, and the
    // shift by 16 gives 41.
    rand_state = rand_state * 214013u + 2531011u;
    return int32_t((rand_state >> 16) & 0x7FFFu);
}

void rand_seed(uint32_t seed) { rand_state = seed; }

float rand_unit_float() { return float(rand()) / 32767.0f; }

}  // namespace zarel
