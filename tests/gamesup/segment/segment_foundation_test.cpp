// What the segment builders take from the engine foundation, pinned in one
// place: their generators, unit floats and the engine's own 15-bit rand, the
// packed 64-bit values of the bit streams, and which argument each of the
// two lerp forms weighs with t.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gamesup/segment/segment_builders.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/vec.h"
#include "zlcore/zlutils/bit_stream.h"

namespace zarel {
namespace {

// Builds and seeds a new generator on each call, so the result depends on the seed alone and no
// earlier check can disturb it.
uint32_t first_draw(uint32_t seed)
{
    auto generator = std::make_unique<mt_random_t>();
    mt_random_t::seed(*generator, seed);
    return mt_random_t::next(*generator);
}

// The expected floats are the same first draw's top 23 bits over 2^23: for seed 5489, 3499211612
// >> 9 is 6834397, and 8388608 is 2^23.
float first_unit(uint32_t seed)
{
    auto generator = std::make_unique<mt_random_t>();
    mt_random_t::seed(*generator, seed);
    return random_float01(*generator);
}

struct byte_writer_t : bit_writer_t {
    std::vector<uint8_t> bytes;
    void write(const void* data, size_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
    }
};

// Plays the written bytes back from position onwards and reports a short count once they run out.
struct byte_reader_t : bit_reader_t {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    size_t read(void* buffer, size_t count) override
    {
        // position never passes the end, so the subtraction cannot wrap. At the end n is 0 and the
        // copy is skipped, since an empty vector's data() may be null.
        const size_t n = std::min(count, bytes.size() - position);
        if (n)
            std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return n;
    }
};

bool packed_round_trip(uint64_t value, size_t bits)
{
    byte_writer_t writer;
    writer.write_uint64_packed(value);
    writer.flush_bytes();
    // Bits already handed to write plus those still pending; 4 bytes and 1 pending bit make 33.
    // This has to be taken before finish, because a count of whole bytes could never come to 33 or
    // 65.
    const size_t written = writer.bytes.size() * 8 + writer.pending;
    writer.finish();
    byte_reader_t reader;
    reader.bytes = writer.bytes;
    uint64_t back = 0;
    return written == bits && reader.read_uint64_packed(back) && back == value;
}

// The 15-bit range the builders' formulas rely on: (rand x n) >> 15 stays
// below n, rand / 32767 within [0, 1].
bool rand_stays_within_15_bits()
{
    rand_seed(7);
    for (int i = 0; i < 100000; ++i) {
        const int32_t r = zarel::rand();
        // With n = 20 the largest draw gives 32767 x 20 = 655340, and >> 15 makes that 19; a draw
        // of 32768 would already give 20.
        if (r < 0 || r > 32767 || ((r * 20) >> 15) >= 20)
            return false;
    }
    return true;
}

TEST(segment_foundation, what_the_builders_rely_on)
{
    // With t = 0.25, weighing the first argument gives 4 x 0.25 + 8 x 0.75 = 7, and weighing the
    // second gives 4 x 0.75 + 8 x 0.25 = 5, so x alone tells the two forms apart.
    const vec3_t a{4, 0, 0};
    const vec3_t b{8, 0, 0};
    placement_t pa;
    placement_t pb;
    pa.position = a;
    pb.position = b;
    // The rand checks seed the shared engine state themselves, so the rows do not depend on their
    // order. The two item seeds lie 333000 apart, which is 333 per item over 1000 items.
    const struct {
        const char* what;
        std::function<bool()> holds;
    } checks[] = {
        {"MT19937, seed 5489", [] { return first_draw(5489) == 3499211612u; }},
        {"MT19937, seed 1", [] { return first_draw(1) == 1791095845u; }},
        {"seed of item 0 and 1000", [] { return segment_random_seed(0) == 221778u && segment_random_seed(1000) == 554778u; }},
        {"unit float of seed 5489", [] { return first_unit(5489) == 6834397.0f / 8388608.0f; }},
        {"unit float of seed 1", [] { return first_unit(1) == 3498234.0f / 8388608.0f; }},
        {"rand after seed 1", [] { rand_seed(1); return zarel::rand() == 41 && zarel::rand() == 18467; }},
        {"rand within 15 bits", rand_stays_within_15_bits},
        {"packed 5 in 33 bits", [] { return packed_round_trip(5, 33); }},
        {"packed 2^32 in 65 bits", [] { return packed_round_trip(uint64_t(1) << 32, 65); }},
        {"packed all ones in 65 bits", [] { return packed_round_trip(~uint64_t(0), 65); }},
        {"vec3_lerp weighs the first", [&] { return vec3_lerp(a, b, 0.25f).x == 7.0f; }},
        {"placement_interpolate weighs the first", [&] { return placement_interpolate(pa, pb, 0.25f).position.x == 7.0f; }},
        {"vec_t::lerp weighs the second", [&] { return vec3_t::lerp(a, b, 0.25f).x == 5.0f; }},
        {"vec4_lerp weighs the first", [] { return vec4_lerp({4, 0, 0, 8}, {8, 0, 0, 4}, 0.25f) == vec4_t{7, 0, 0, 5}; }},
    };
    for (const auto& check : checks)
        EXPECT_TRUE(check.holds()) << check.what;
}

}  // namespace
}  // namespace zarel
