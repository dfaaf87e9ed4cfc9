/*
 * Checks the Mersenne Twister generator against two fixed words and against std::mt19937, which
 * serves as the oracle for longer runs. The generator is an object the caller seeds and then draws
 * words from, and the float helpers consume those same words. Several tests therefore run two
 * generators from one seed, one read raw and one through the helper, and compare draw by draw. The
 * engine's rand functions are separate: they take no generator and keep a sequence for each
 * thread.
 */
#include "zlcore/math/mt_random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

namespace zarel {
namespace {

TEST(mt_random, first_draw_of_the_reference_seed)
{
    auto generator = std::make_unique<mt_random_t>();
    mt_random_t::seed(*generator, 5489);
    EXPECT_EQ(mt_random_t::next(*generator), 3499211612u);
    EXPECT_EQ(mt_random_t::next(*generator), 581869302u);
}

TEST(mt_random, follows_the_reference_sequence_across_generations)
{
    // Three generations and a bit: the half swap after draw 624 and the words
    // taken from the new generation must continue the sequence.
    const uint32_t seeds[] = {5489, 0, 1, 19650218, 0xFFFFFFFFu};
    for (uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        auto generator = std::make_unique<mt_random_t>();
        mt_random_t::seed(*generator, seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 3 * 624 + 5; ++i)
            ASSERT_EQ(mt_random_t::next(*generator), reference()) << "draw " << i;
    }
}

TEST(mt_random, reseeding_restarts_the_sequence)
{
    auto generator = std::make_unique<mt_random_t>();
    mt_random_t::seed(*generator, 42);
    // 700 draws run past the 624 words of one generation, so the reseed has to discard a generator
    // that is well into its second one.
    for (int i = 0; i < 700; ++i)
        mt_random_t::next(*generator);
    mt_random_t::seed(*generator, 42);
    EXPECT_EQ(generator->position, 0u);
    std::mt19937 reference(42);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(mt_random_t::next(*generator), reference());
}

TEST(mt_random, unit_floats_take_the_top_23_bits_of_the_next_word)
{
    auto generator = std::make_unique<mt_random_t>();
    auto twin = std::make_unique<mt_random_t>();
    mt_random_t::seed(*generator, 5489);
    mt_random_t::seed(*twin, 5489);
    for (int i = 0; i < 1000; ++i) {
        // The twin supplies the raw word behind the float. Both must draw exactly once per pass,
        // or they fall out of step and later comparisons fail.
        uint32_t word = mt_random_t::next(*twin);
        float f = random_float01(*generator);
        ASSERT_EQ(f, float(word >> 9) / 8388608.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
}

TEST(engine_rand_threads, repeats_the_runtime_sequence_per_thread_from_its_seed)
{
    rand_seed(1);
    const int32_t first[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t expected : first)
        EXPECT_EQ(zarel::rand(), expected);
    // Another thread starts its own sequence from seed 1.
    int32_t other = -1;
    // join() comes before other is read, so the write in the thread is complete by then.
    std::thread([&] { other = zarel::rand(); }).join();
    // This thread has already drawn five values, so a shared sequence could not give 41, the first
    // value after seed 1.
    EXPECT_EQ(other, 41);
    rand_seed(1);
    EXPECT_EQ(zarel::rand(), 41);
    for (int i = 0; i < 100000; ++i) {
        const int32_t r = zarel::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

// a + unit x (b - a), the unit being the generator's next top 23 bits.
TEST(random_range, scales_the_next_unit_float)
{
    mt_random_t first, second;
    mt_random_t::seed(first, 7);
    mt_random_t::seed(second, 7);
    for (int i = 0; i < 100; ++i) {
        // The shift by 9 leaves 23 bits and 8388608 is 2^23, so the unit is at most
        // 8388607/8388608 and the result stays below 6.
        const float unit = float(mt_random_t::next(second) >> 9) * (1.0f / 8388608.0f);
        const float value = random_range(first, 2.0f, 6.0f);
        ASSERT_EQ(value, 2.0f + unit * 4.0f);
        ASSERT_GE(value, 2.0f);
        ASSERT_LT(value, 6.0f);
    }
}

TEST(rand_unit_float, stays_in_the_unit_interval)
{
    rand_seed(1);
    for (int i = 0; i < 10000; ++i) {
        float f = rand_unit_float();
        ASSERT_GE(f, 0.0f);
        // The upper bound is inclusive here, unlike for random_float01, so callers must allow for
        // exactly 1.
        ASSERT_LE(f, 1.0f);
    }
}

}  // namespace
}  // namespace zarel
