/*
 * Checks the packing of bits into bytes and back, with a writer and a reader that keep their bytes
 * in memory. The writer gathers bits in an accumulator and hands whole bytes to its sink;
 * flush_bytes leaves a partial byte pending and finish completes it with zero bits. The reader
 * fetches bytes as it needs them and counts the bits it has consumed. Both memory classes also
 * record the sizes of the calls made on them, so the tests can check how the data was moved as
 * well as its value.
 */
#include "zlcore/zlutils/bit_stream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

namespace zarel {
namespace {

// The sink end of the writer: collects the bytes in order and notes each hand-over, so a test can
// tell one call of eight bytes from eight calls of one.
struct memory_writer_t : bit_writer_t {
    std::vector<uint8_t> bytes;
    std::vector<size_t> calls;  // the size of each hand-over
    void write(const void* data, size_t count) override
    {
        auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        calls.push_back(count);
    }
};

// Delivers at most `limit` bytes in all, so a test can make it run dry.
struct memory_reader_t : bit_reader_t {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    // Lowering it makes the source end early even though more bytes are stored.
    size_t limit = SIZE_MAX;
    // Sizes as asked for, noted before it is known how many bytes can be delivered.
    std::vector<size_t> requests;
    explicit memory_reader_t(std::vector<uint8_t> data) : bytes(std::move(data)) {}
    size_t read(void* buffer, size_t count) override
    {
        requests.push_back(count);
        // Both the end and the position are clamped, so the unsigned subtraction can not wrap.
        // With 2 bytes, a limit of 1 and position 1 this gives 1 - 1 = 0.
        size_t left = std::min(bytes.size(), limit) - std::min(position, std::min(bytes.size(), limit));
        size_t n = std::min(count, left);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n > 0)
            std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return n;
    }
};

// The bits 1, 0, 1 make 5, and eight ones above them give 0x7FD. The low byte 0xFD goes out and
// three ones stay pending; five zero bits then complete them to 0x07.
TEST(bit_stream, bits_fill_bytes_from_the_lowest_bit)
{
    memory_writer_t w;
    w.write_bit(1);
    w.write_bit(0);
    w.write_bit(1);
    w.write_bits(0xFF, 8);
    w.flush_bytes();
    ASSERT_EQ(w.bytes, std::vector<uint8_t>{0xFD});
    EXPECT_EQ(w.pending, 3u);
    w.write_bits(0, 5);
    w.flush_bytes();
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{0xFD, 0x07}));
    EXPECT_EQ(w.pending, 0u);
}

TEST(bit_stream, a_word_at_a_byte_boundary_stands_little_endian)
{
    memory_writer_t w;
    w.write_bits(0x12345678, 32);
    w.write_bits(0xAB, 8);
    w.flush_bytes();
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0xAB}));
}

// On a byte boundary the eight bytes bypass the accumulator. After a single bit they have to be
// shifted: 65 bits take nine bytes, the first being 1 | 1 << 1 = 3, and the last holds the top bit
// of the final raw byte.
TEST(bit_stream, raw64_at_a_byte_boundary_goes_to_the_sink_in_one_call)
{
    memory_writer_t w;
    const uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    w.write_raw64(raw);
    EXPECT_EQ(w.calls, std::vector<size_t>{8});
    EXPECT_EQ(w.bytes, std::vector<uint8_t>(raw, raw + 8));

    memory_writer_t shifted;
    shifted.write_bit(1);
    shifted.write_raw64(raw);
    shifted.finish();
    ASSERT_EQ(shifted.bytes.size(), 9u);
    EXPECT_EQ(shifted.bytes[0], uint8_t(1 | raw[0] << 1));
    EXPECT_EQ(shifted.bytes[8], uint8_t(raw[7] >> 7));
}

// Bits left pending when the owner stops writing reach the sink through
// finish, completed by zero bits; without it they stay behind.
TEST(bit_stream, finish_hands_over_the_pending_bits)
{
    memory_writer_t w;
    w.write_bits(0x5, 3);
    // Together with the three bits before it this makes 0x1FFD: 0xFD is a full byte, and the five
    // ones left over come out of finish as 0x1F.
    w.write_bits(0x3FF, 10);
    w.flush_bytes();
    ASSERT_EQ(w.bytes.size(), 1u);
    EXPECT_EQ(w.pending, 5u);
    w.finish();
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{0xFD, 0x1F}));
    EXPECT_EQ(w.pending, 0u);
    // Leftover bits here would otherwise be mixed into whatever is written next.
    EXPECT_EQ(w.accumulator, 0u);
    w.finish();  // at a byte boundary: nothing more
    EXPECT_EQ(w.bytes.size(), 2u);

    memory_writer_t unflushed;  // 13 bits written, no flush_bytes since
    unflushed.write_bits(0x1ABC, 13);
    unflushed.finish();
    EXPECT_EQ(unflushed.bytes, (std::vector<uint8_t>{0xBC, 0x1A}));
}

// One flag bit goes before a 32 bit or a 64 bit value, which gives 33 or 65 bits. The cases sit on
// both sides of the switch, at 0xFFFFFFFF and one above it.
TEST(bit_stream, packed_uint64_sizes)
{
    struct packed_case {
        uint64_t value;
        size_t bits;
    };
    const packed_case cases[] = {{0, 33}, {5, 33}, {0xFFFFFFFFu, 33}, {uint64_t(1) << 32, 65}, {~uint64_t(0), 65}};
    for (const packed_case& c : cases) {
        SCOPED_TRACE(c.value);
        memory_writer_t w;
        w.write_uint64_packed(c.value);
        w.flush_bytes();
        // Counts the bit that flush_bytes can not hand over: 33 bits are 4 bytes and 1 pending
        // bit, 65 are 8 bytes and 1.
        EXPECT_EQ(w.bytes.size() * 8 + w.pending, c.bits);
        w.finish();
        memory_reader_t r(w.bytes);
        uint64_t back = 0;
        ASSERT_TRUE(r.read_uint64_packed(back));
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(r.consumed, c.bits);
    }
}

// Each case writes a mixed record after a few leading bits, so the values land
// at every offset within a byte; finish makes the last partial byte readable.
TEST(bit_stream, round_trips)
{
    struct record_t {
        uint32_t flag;
        uint32_t dt9, dt16, full;
        uint64_t packed;
        vec3_t v;
        quat_t q;
        uint8_t raw[8];
    };
    // The first record fills its 9 and 16 bit fields completely, and the packed values fall on
    // both sides of 32 bits, so both packed lengths occur at each offset.
    const record_t records[] = {
        {1, 511, 65535, 0xDEADBEEF, 7, {1.5f, -2.25f, 1e-20f}, {0.5f, -0.5f, 0.5f, -0.5f}, {9, 8, 7, 6, 5, 4, 3, 2}},
        {0, 0, 0, 0, uint64_t(1) << 40, {0, -0.0f, 3e38f}, {1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 256, 4096, 1, 0x123456789ABCDEFull, {-1, 1, -1}, {0.1f, 0.2f, 0.3f, 0.9f}, {255, 0, 255, 0, 1, 2, 3, 4}},
    };
    for (uint32_t lead = 0; lead < 8; ++lead) {
        SCOPED_TRACE(lead);
        memory_writer_t w;
        // A count of zero is outside the contract of write_bits, so the aligned case skips the
        // call; the reading side does the same.
        if (lead)
            w.write_bits(0x2A, lead);
        for (const record_t& rec : records) {
            w.write_bit(rec.flag);
            w.write_bits(rec.dt9, 9);
            w.write_bits(rec.dt16, 16);
            w.write_bits(rec.full, 32);
            w.write_uint64_packed(rec.packed);
            w.write_vec3(rec.v);
            w.write_quat(rec.q);
            w.write_raw64(rec.raw);
        }
        w.write_bit(1);  // a last bit that only finish delivers
        w.finish();

        memory_reader_t r(w.bytes);
        uint32_t word = 0;
        if (lead) {
            ASSERT_TRUE(r.read_bits(lead, word));
            // Only the low bits of 0x2A were written. With a lead of 3 that is binary 010, so 2 is
            // expected.
            EXPECT_EQ(word, 0x2Au & ((1u << lead) - 1));
        }
        for (const record_t& rec : records) {
            uint32_t flag = 0, dt9 = 0, dt16 = 0, full = 0;
            uint64_t packed = 0;
            vec3_t v;
            quat_t q;
            uint8_t raw[8];
            // The fields are read in the order in which they were written, since the stream
            // carries no markers; && stops at the first read that fails.
            ASSERT_TRUE(r.read_bit(flag) && r.read_bits(9, dt9) && r.read_bits(16, dt16) && r.read_uint32(full) &&
                        r.read_uint64_packed(packed) && r.read_vec3(v) && r.read_quat(q) && r.read_raw64(raw));
            EXPECT_EQ(flag, rec.flag);
            EXPECT_EQ(dt9, rec.dt9);
            EXPECT_EQ(dt16, rec.dt16);
            EXPECT_EQ(full, rec.full);
            EXPECT_EQ(packed, rec.packed);
            // Compares bit patterns, which is stricter than comparing floats, where 0 and -0 count
            // as equal.
            EXPECT_EQ(std::bit_cast<uint32_t>(v.z), std::bit_cast<uint32_t>(rec.v.z));
            EXPECT_EQ(v.x, rec.v.x);
            EXPECT_EQ(q.w, rec.q.w);
            EXPECT_EQ(q.x, rec.q.x);
            EXPECT_EQ(std::memcmp(raw, rec.raw, 8), 0);
        }
        uint32_t last = 0;
        ASSERT_TRUE(r.read_bit(last));
        EXPECT_EQ(last, 1u);
        // Only the zero padding of the last byte is left.
        EXPECT_EQ(r.position, w.bytes.size());
        EXPECT_LT(r.available, 8u);
    }
}

// As a little-endian word the bytes are 0xFFFF1234. Its low nine bits are 0x034, and they replace
// the low nine bits of the target, giving 0xABCDFE34. The next read takes the remaining 23 bits
// and leaves the top nine ones of whole as they were.
TEST(bit_stream, read_bits_keeps_the_higher_bits_of_the_word)
{
    memory_reader_t r({0x34, 0x12, 0xFF, 0xFF});
    uint32_t word = 0xABCD0000u | 0xFFFF;
    ASSERT_TRUE(r.read_bits(9, word));
    EXPECT_EQ(word, (0xABCDFFFFu & ~0x1FFu) | 0x034u);
    uint32_t whole = 0xFFFFFFFFu;
    ASSERT_TRUE(r.read_bits(23, whole));
    EXPECT_EQ(whole & 0x7FFFFFu, (0xFFFF1234u >> 9) & 0x7FFFFFu);
    EXPECT_EQ(whole >> 23, 0x1FFu);
    EXPECT_EQ(r.consumed, 32u);
}

// After 3 bits, 5 of the first byte are left, so a 32 bit read lacks 27 and asks for 4 bytes,
// again leaving 5. The raw read then fetches its eight bytes one at a time, whereas at a byte
// boundary it asks for all eight at once.
TEST(bit_stream, the_source_is_read_in_small_pieces)
{
    memory_reader_t r(std::vector<uint8_t>(16, 0x11));
    uint32_t word = 0;
    ASSERT_TRUE(r.read_bits(3, word));   // 1 byte
    ASSERT_TRUE(r.read_bits(32, word));  // 4 more: 27 were missing
    uint8_t raw[8];
    ASSERT_TRUE(r.read_raw64(raw));  // 1 to 7 bits left: through fill, byte by byte
    EXPECT_EQ(r.requests, (std::vector<size_t>{1, 4, 1, 1, 1, 1, 1, 1, 1, 1}));

    memory_reader_t aligned(std::vector<uint8_t>(16, 0x22));
    ASSERT_TRUE(aligned.read_bits(8, word));
    ASSERT_TRUE(aligned.read_raw64(raw));  // empty accumulator: straight from the source
    EXPECT_EQ(aligned.requests, (std::vector<size_t>{1, 8}));
    EXPECT_EQ(aligned.consumed, 72u);
}

// A failed read changes neither the counters nor the target word. Of 0xA5 the low half 5 is read
// first; the request for 12 bits fails with 4 at hand, and those 4 still come out as 0xA
// afterwards.
TEST(bit_stream, a_dry_source_fails_without_consuming_what_is_there)
{
    memory_reader_t r({0xA5, 0x01});
    r.limit = 1;
    uint32_t word = 0;
    ASSERT_TRUE(r.read_bits(4, word));
    EXPECT_FALSE(r.read_bits(12, word));
    EXPECT_EQ(r.available, 4u);
    EXPECT_EQ(r.consumed, 4u);
    EXPECT_EQ(word, 0x5u);
    ASSERT_TRUE(r.read_bits(4, word));
    EXPECT_EQ(word, 0xAu);

    uint64_t value = 0;
    memory_reader_t empty({});
    EXPECT_FALSE(empty.read_uint64_packed(value));
    uint32_t bit = 0;
    EXPECT_FALSE(empty.read_bit(bit));

    // Six bytes would be enough for the 33 bit form, so the failure also shows that a 0 flag
    // announces the 64 bit one.
    memory_reader_t short_raw({0, 1, 2, 3, 4, 5});  // a 0 bit then too few bytes
    EXPECT_FALSE(short_raw.read_uint64_packed(value));
}

TEST(bit_stream, bit_counts_outside_1_to_32_are_broken_contracts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    memory_writer_t w;
    // Tried just past the upper limit for the writer and just below the lower limit for the
    // reader, which must both end the program with the same message.
    EXPECT_DEATH(w.write_bits(0, 33), "bit count outside 1 to 32");
    memory_reader_t r({1, 2, 3, 4, 5});
    uint32_t word = 0;
    EXPECT_DEATH(r.read_bits(0, word), "bit count outside 1 to 32");
}

}  // namespace
}  // namespace zarel
