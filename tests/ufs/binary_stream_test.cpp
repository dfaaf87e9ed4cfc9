/*
 * Checks the fixed-layout records of the binary stream helpers against in-memory files: byte
 * order, exact round trips, and what is left after a short read or a refused write. Records are
 * written one after another and must be read back in the same order, since the bytes carry nothing
 * that tells one record from the next. The short-read test runs the readers through a table whose
 * adapters present quaternions, vectors and integers as float slots, so a single loop can compare
 * them all. The write test swaps in a fake file that counts requests and starts refusing them at a
 * chosen point.
 */
#include "ufs/binary_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "zlcore/math/kdop_bounds.h"
#include "zlcore/math/quat.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// Compares the stored bits, because == would call -0.0f equal to 0.0f and a NaN unequal to itself.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Copies out the whole file whatever its position, and leaves the position at 0, so callers can
// read records straight afterwards without rewinding.
std::vector<uint8_t> contents(mem_file_t& file)
{
    std::vector<uint8_t> bytes(file.size());
    file.set_position(0);
    // An empty vector may have a null data pointer, so a file of no bytes skips the read.
    EXPECT_TRUE(bytes.empty() || file.read(bytes.data(), bytes.size()));
    file.set_position(0);
    return bytes;
}

TEST(binary_stream_test, bounds_are_ten_little_endian_floats_minimums_first)
{
    mem_file_t file;
    const float bounds[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(file_write_bounds(&file, bounds));
    std::vector<uint8_t> bytes = contents(file);
    ASSERT_EQ(bytes.size(), 40u);
    // 1.0f has the bits 0x3F800000, which low byte first is 00 00 80 3F.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_EQ(bytes[3], 0x3F);

    kdop_bounds_t read;
    ASSERT_TRUE(file_read_bounds(&file, read));
    // File value i + 1 is minimum i and value i + 6 is maximum i. Interleaved pairs would fail at
    // once, with 2 in maxima[0] instead of 6.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(read.minima[i], float(i + 1));
        EXPECT_EQ(read.maxima[i], float(i + 6));
    }
    // Both spellings of the record are the same bytes.
    mem_file_t again;
    ASSERT_TRUE(file_write_bounds(&again, read));
    EXPECT_EQ(contents(again), bytes);
}

TEST(binary_stream_test, every_record_round_trips_bit_for_bit)
{
    const float awkward[] = {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::max(), 1.0f / 3.0f, std::nanf("0x2a")};
    mem_file_t file;
    float bounds[10];
    // Slots 6 to 9 repeat the first four values with the sign turned, so slot 6 is plain zero and
    // slot 8 is minus infinity.
    for (int i = 0; i < 10; ++i)
        bounds[i] = awkward[i % 6] * (i < 6 ? 1.0f : -1.0f);
    const quat_t q{awkward[5], awkward[0], awkward[1], awkward[4]};
    const vec3_t v{awkward[2], awkward[3], awkward[1]};
    const int32_t ints[3] = {std::numeric_limits<int32_t>::min(), -1, std::numeric_limits<int32_t>::max()};
    ASSERT_TRUE(file_write_bounds(&file, bounds));
    ASSERT_TRUE(file_write_quat(&file, q));
    ASSERT_TRUE(file_write_float3(&file, v));
    ASSERT_TRUE(file_write_int3(&file, ints));
    // Ten floats, four floats, three floats and three integers, with no padding or tags between
    // the records.
    EXPECT_EQ(file.size(), 40u + 16u + 12u + 12u);

    file.set_position(0);
    float bounds_read[10];
    quat_t q_read;
    vec3_t v_read{};
    int32_t ints_read[3];
    ASSERT_TRUE(file_read_bounds(&file, bounds_read));
    ASSERT_TRUE(file_read_quat(&file, q_read));
    ASSERT_TRUE(file_read_float3(&file, v_read));
    ASSERT_TRUE(file_read_int3(&file, ints_read));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(same_bits(bounds_read[i], bounds[i])) << i;
    EXPECT_TRUE(same_bits(q_read.w, q.w) && same_bits(q_read.x, q.x) && same_bits(q_read.y, q.y) &&
                same_bits(q_read.z, q.z));
    EXPECT_TRUE(same_bits(v_read.x, v.x) && same_bits(v_read.y, v.y) && same_bits(v_read.z, v.z));
    EXPECT_EQ(std::memcmp(ints_read, ints, sizeof ints), 0);
    EXPECT_FALSE(file.read(nullptr, 1));  // everything consumed, nothing more
}

// What a short file leaves in the destination, for every length that ends
// inside the record: each operation has its own rule.
enum class partial_rule_t { zero_failed_value, keep_failed_value, all_or_nothing };

// One row per reader. values counts the four-byte values in its record, so the test tries each
// length from 0 up to values * 4 - 1 bytes.
struct partial_case_t {
    const char* name;
    int values;
    partial_rule_t rule;
    // Reads into ten sentinel-filled slots.
    std::function<bool(file_t*, float*)> read;
};

// Must differ from 0 and from the source values, which run from 1.25 to 12.5; otherwise an
// untouched slot could pass for one that was read or zeroed.
const float sentinel = -7.5f;

// Starts from the slots' contents and copies back even after a failure, so a component the reader
// left alone still shows the sentinel.
bool read_quat_slots(file_t* file, float* out)
{
    quat_t q{out[0], out[1], out[2], out[3]};
    bool ok = file_read_quat(file, q);
    out[0] = q.w, out[1] = q.x, out[2] = q.y, out[3] = q.z;
    return ok;
}

bool read_float3_slots(file_t* file, float* out)
{
    vec3_t v{out[0], out[1], out[2]};
    bool ok = file_read_float3(file, v);
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
    return ok;
}

// Integers travel as the bits of the slots' floats, so one table serves all.
bool read_int3_slots(file_t* file, float* out)
{
    int32_t v[3];
    std::memcpy(v, out, sizeof v);
    bool ok = file_read_int3(file, v);
    std::memcpy(out, v, sizeof v);
    return ok;
}

const partial_case_t partial_cases[] = {
    {"bounds", 10, partial_rule_t::zero_failed_value, [](file_t* f, float* out) { return file_read_bounds(f, out); }},
    {"float3", 3, partial_rule_t::zero_failed_value, read_float3_slots},
    {"int3", 3, partial_rule_t::keep_failed_value, read_int3_slots},
    {"quat", 4, partial_rule_t::all_or_nothing, read_quat_slots},
};

TEST(binary_stream_test, short_files_follow_each_operations_rule)
{
    float source[10];
    for (int i = 0; i < 10; ++i)
        source[i] = float(i + 1) * 1.25f;
    for (const partial_case_t& c : partial_cases) {
        for (uint32_t available = 0; available < uint32_t(c.values) * 4; ++available) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(available) + " bytes");
            // The ten floats serve as input for every record, integers included, since the slots
            // are compared as bits.
            mem_file_t file;
            ASSERT_TRUE(file_write_bounds(&file, source));
            std::vector<uint8_t> keep = contents(file);
            mem_file_t truncated(keep.data(), available);

            float out[10];
            std::fill(out, out + 10, sentinel);
            EXPECT_FALSE(c.read(&truncated, out));
            // With 7 bytes one value is whole and the second fails. float3 then gives 1.25, 0,
            // sentinel; int3 gives 1.25, sentinel, sentinel; quat keeps all its sentinels,
            // although the position has still moved to 4.
            const int whole = int(available / 4);
            // The values before the failed one were taken from the file.
            EXPECT_EQ(truncated.get_position(), 4u * uint32_t(whole));
            for (int i = 0; i < 10; ++i) {
                float expected = sentinel;
                if (c.rule != partial_rule_t::all_or_nothing && i < whole)
                    expected = source[i];
                else if (c.rule == partial_rule_t::zero_failed_value && i == whole)
                    expected = 0.0f;
                EXPECT_TRUE(same_bits(out[i], expected)) << "slot " << i << " holds " << out[i];
            }
        }
    }
}

// Accepts a given number of writes, then refuses every one.
class refusing_file_t final : public file_t {
public:
    explicit refusing_file_t(int allowed) : allowed_(allowed) {}
    // Hands back its own address as the token of an accepted request and null for a refused one.
    // As wait() always succeeds, a failure can only come from here.
    fs_request_t write_async(const void*, uint64_t count, uint64_t, uint8_t) override
    {
        ++attempts;
        EXPECT_EQ(count, 4u);
        return attempts <= allowed_ ? this : nullptr;
    }
    bool wait(fs_request_t) override { return true; }
    int attempts = 0;

private:
    int allowed_;
};

TEST(binary_stream_test, writers_stop_at_the_first_refused_value)
{
    const float bounds[10] = {};
    const int32_t ints[3] = {};
    const struct {
        const char* name;
        int values;
        std::function<bool(file_t*)> write;
    } writers[] = {
        {"bounds", 10, [&](file_t* f) { return file_write_bounds(f, bounds); }},
        {"quat", 4, [](file_t* f) { return file_write_quat(f, quat_t{}); }},
        {"float3", 3, [](file_t* f) { return file_write_float3(f, vec3_t{1, 2, 3}); }},
        {"int3", 3, [&](file_t* f) { return file_write_int3(f, ints); }},
    };
    for (const auto& w : writers) {
        for (int allowed = 0; allowed <= w.values; ++allowed) {
            SCOPED_TRACE(std::string(w.name) + " allowing " + std::to_string(allowed));
            refusing_file_t file(allowed);
            EXPECT_EQ(w.write(&file), allowed == w.values);
            // The refused attempt counts too: three values with one allowed make two attempts, and
            // with all three allowed there is no fourth.
            EXPECT_EQ(file.attempts, std::min(allowed + 1, w.values));
        }
    }
}

// Tokens and counts of the map records: low bytes first; a u64 that cannot
// be read whole is 0, a u32 keeps its value.
TEST(binary_stream_test, single_values_are_little_endian_and_short_reads_follow_their_rule)
{
    mem_file_t file;
    ASSERT_TRUE(file_write_u64(&file, 0x0102030405060708ull));
    ASSERT_TRUE(file_write_u32(&file, 0xA1B2C3D4u));
    const std::vector<uint8_t> bytes = contents(file);
    const std::vector<uint8_t> expected = {8, 7, 6, 5, 4, 3, 2, 1, 0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(bytes, expected);
    uint64_t wide = 0;
    uint32_t narrow = 0;
    ASSERT_TRUE(file_read_u64(&file, wide));
    ASSERT_TRUE(file_read_u32(&file, narrow));
    EXPECT_EQ(wide, 0x0102030405060708ull);
    EXPECT_EQ(narrow, 0xA1B2C3D4u);

    for (uint32_t available = 0; available < 8; ++available) {
        mem_file_t truncated(bytes.data(), available);
        wide = 99;
        EXPECT_FALSE(file_read_u64(&truncated, wide));
        EXPECT_EQ(wide, 0u) << available;
        narrow = 99;
        // Follows the failed u64 without a rewind, so that failure must have left the position at
        // 0. From 4 bytes on, the u32 takes 08 07 06 05, which is 0x05060708.
        EXPECT_EQ(file_read_u32(&truncated, narrow), available >= 4);
        EXPECT_EQ(narrow, available >= 4 ? 0x05060708u : 99u) << available;
    }
}

}  // namespace
}  // namespace zarel
