/*
 * Checks the SSE and MMX versions of the matrix product and the byte copy against plain results,
 * and the flag rules that install them in the global function table and copy pointer. The fixture
 * resets the table before each test and keeps a snapshot, which serves both as the reference
 * implementation and as the baseline for seeing what a selection changed. Tests that select alter
 * global state until TearDown. The tests themselves are built only where __SSE__ is defined.
 */
#include "zlcore/math/math_kernels_sse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "math_expect.h"
#include "zlcore/math/math_kernels.h"

namespace zarel {
namespace {

using testing::expect_mat4_near;

// Restores the plain table whatever a test chose.
struct math_kernels_sse : ::testing::Test {
    // The reset must come before the snapshot; otherwise a selection made earlier in the process
    // could be recorded as plain.
    void SetUp() override
    {
        math_kernels_init();
        plain = math_kernels;
        plain_copy = mem_copy;
    }
    void TearDown() override { math_kernels_init(); }

    math_kernels_t plain{};
    mem_copy_fn plain_copy = nullptr;
};

// The bound of 8 matters to the tolerances: an element of a product is at most 4 · 8 · 8 = 256 in
// magnitude.
mat4_t random_sse_operand(std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist(-8.0f, 8.0f);
    mat4_t m;
    for (float& e : m.m)
        e = dist(rng);
    return m;
}

#if defined(__SSE__)

TEST_F(math_kernels_sse, selection_follows_the_feature_flags)
{
    struct select_case {
        uint32_t flags;
        bool sse_products;
        mem_copy_fn copy;  // null: the plain copy
    };
    const select_case cases[] = {
        {0x000, false, nullptr},
        {0x001, false, nullptr},
        {0x002, false, nullptr},               // -nocpu: the floating-point-unit set
        {0x040, false, mem_copy_sse},          // SSE products need the FPU bit too
        {0x042, true, mem_copy_sse},
        {0x006, false, mem_copy_mmx},
        {0x016, false, mem_copy_mmx},          // no 3DNow! copy: MMX stays
        {0x206, false, mem_copy_mmx_ext},
        {0x200, false, nullptr},               // extended MMX without MMX
        {0x3FF, true, mem_copy_sse},           // SSE is the last rule and wins
    };
    for (const select_case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Every case starts from a fresh table, so a selection from the case before cannot satisfy
        // this one.
        math_kernels_init();
        math_kernels_select(c.flags);
        memcpy_select(c.flags);
        // Only the three product entries may differ from the snapshot. Comparing the whole table
        // also shows that a selection leaves the other entries alone.
        math_kernels_t expected = plain;
        if (c.sse_products)
            expected.mat4_multiply_rowwise = expected.mat4_multiply_columnwise = expected.mat4_multiply =
                mat4_multiply_sse;
        EXPECT_EQ(std::memcmp(&math_kernels, &expected, sizeof expected), 0);
        EXPECT_EQ(mem_copy, c.copy ? c.copy : plain_copy);
    }
}

// The three products share one version that allows out to be a or b; checked
// through the table after selection, against the plain entries.
TEST_F(math_kernels_sse, products_equal_the_plain_ones_also_in_place)
{
    math_kernels_select(0x42);
    // Pointers to members let one loop run over the three table entries, reading each from the
    // live table.
    const mat4_multiply_fn math_kernels_t::*entries[] = {&math_kernels_t::mat4_multiply_rowwise,
                                                          &math_kernels_t::mat4_multiply_columnwise,
                                                          &math_kernels_t::mat4_multiply};
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const mat4_t a = random_sse_operand(rng), b = random_sse_operand(rng);
        mat4_t expected;
        plain.mat4_multiply_rowwise(&expected, &a, &b);
        for (auto entry : entries) {
            ASSERT_EQ(math_kernels.*entry, mat4_multiply_sse);
            // Sums of four products of values up to 8 in magnitude: rounding
            // differs from the plain order by a few ulps of 256.
            const float tolerance = 1e-4f;
            mat4_t out;
            (math_kernels.*entry)(&out, &a, &b);
            expect_mat4_near(out, expected, tolerance);
            // The output overwrites an operand here, so each aliased call gets its own copy and a
            // and b stay intact for the next entry.
            mat4_t into_a = a;
            (math_kernels.*entry)(&into_a, &into_a, &b);
            expect_mat4_near(into_a, expected, tolerance);
            mat4_t into_b = b;
            (math_kernels.*entry)(&into_b, &a, &into_b);
            expect_mat4_near(into_b, expected, tolerance);
        }
        // Output and both operands are one matrix, the strictest aliasing: no element may be
        // written while its old value is still needed.
        mat4_t square = a, square_expected;
        plain.mat4_multiply_rowwise(&square_expected, &a, &a);
        mat4_multiply_sse(&square, &square, &square);
        expect_mat4_near(square, square_expected, 1e-3f);
        // The comparisons are non-fatal, so this stops after the first bad round instead of
        // repeating the failure up to 200 times.
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST_F(math_kernels_sse, products_need_no_alignment)
{
    std::mt19937 rng(3);
    const mat4_t a = random_sse_operand(rng), b = random_sse_operand(rng);
    mat4_t expected;
    plain.mat4_multiply(&expected, &a, &b);
    // Room for three matrices of 64 bytes plus the shift: the largest shift, 12, ends at byte 204
    // of 208. Steps of 4 keep the floats on their natural alignment while only shift 0 is a
    // multiple of 16.
    alignas(16) unsigned char storage[3 * sizeof(mat4_t) + 16];
    for (size_t shift = 0; shift < 16; shift += 4) {
        auto* pa = reinterpret_cast<mat4_t*>(storage + shift);
        auto* pb = pa + 1;
        auto* po = pa + 2;
        std::memcpy(pa, &a, sizeof a);
        std::memcpy(pb, &b, sizeof b);
        mat4_multiply_sse(po, pa, pb);
        mat4_t out;
        std::memcpy(&out, po, sizeof out);
        expect_mat4_near(out, expected, 1e-4f);
    }
}

TEST_F(math_kernels_sse, every_copy_writes_exactly_the_bytes_at_every_alignment)
{
    const struct {
        const char* name;
        mem_copy_fn copy;
    } versions[] = {{"mmx", mem_copy_mmx}, {"mmx_ext", mem_copy_mmx_ext}, {"sse", mem_copy_sse}};
    // Sizes on both sides of 64 bytes, 32 KiB and 64 KiB, so a copy that changes its method there
    // is tried either way; 127 and the odd 7 leave tails after whole 64-byte blocks.
    const size_t sizes[] = {0, 1, 63, 64, 65, 127, 32 * 1024, 32 * 1024 + 1, 64 * 1024, 64 * 1024 + 1, 80 * 1024 + 7};
    constexpr size_t guard = 32;
    std::vector<unsigned char> source(80 * 1024 + 64);
    std::mt19937 rng(11);
    for (unsigned char& c : source)
        c = static_cast<unsigned char>(rng());
    // The furthest copy ends at 32 + 15 + 80 KiB + 7, which leaves 74 bytes behind it to show an
    // overrun.
    std::vector<unsigned char> target(source.size() + 2 * guard);
    for (const auto& v : versions) {
        for (size_t size : sizes) {
            for (size_t dst_offset = 0; dst_offset < 16; ++dst_offset) {
                // Source offsets 0 and 3 take the aligned and unaligned loads.
                for (size_t src_offset : {size_t(0), size_t(3)}) {
                    // Refilled before every copy, since bytes left by the last one would look like
                    // stray writes.
                    std::fill(target.begin(), target.end(), 0xA5);
                    unsigned char* dst = target.data() + guard + dst_offset;
                    v.copy(dst, source.data() + src_offset, size);
                    bool same = size == 0 || std::memcmp(dst, source.data() + src_offset, size) == 0;
                    bool untouched = true;
                    // Scans everything outside the copied range, before and after it. The result
                    // is gathered into one flag, so the assertion runs once per combination and
                    // not once per byte.
                    for (size_t i = 0; i < target.size(); ++i)
                        if ((target.data() + i < dst || target.data() + i >= dst + size) && target[i] != 0xA5)
                            untouched = false;
                    ASSERT_TRUE(same && untouched) << v.name << " size " << size << " dst offset " << dst_offset
                                                   << " src offset " << src_offset;
                }
            }
        }
    }
}

#endif

}  // namespace
}  // namespace zarel
