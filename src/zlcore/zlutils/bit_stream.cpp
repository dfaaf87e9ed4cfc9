/*
 * Packs values of 1 to 32 bits into a byte stream and unpacks them again. The writer hands over
 * whole bytes before it adds bits, and the reader fetches bytes only when the accumulator holds
 * too few bits. Both sides must make the same calls in the same order, since apart from the flag
 * of a packed 64-bit value nothing in the stream tells widths or types. After the last value,
 * finish must run or the tail bits are lost.
 */
#include "zlcore/zlutils/bit_stream.h"

#include <bit>

#include "system/log.h"

namespace zarel {

namespace {

// A 32-bit shift of a 32-bit value is undefined in C++, so the full mask is a case of its own.
uint32_t low_mask(uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

void check_bit_count(uint32_t n)
{
    if (n < 1 || n > 32)
        ZL_FATAL("bit count outside 1 to 32");
}

}  // namespace

// Without an override the source is empty: any read that needs new bytes fails.
size_t bit_stream_t::read(void*, size_t) { return 0; }
void bit_stream_t::write(const void*, size_t) {}

void bit_writer_t::flush_bytes()
{
    if (pending < 8)
        return;
    const uint32_t count = pending / 8;
    uint8_t bytes[8];
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(accumulator >> (8 * i));
    write(bytes, count);
    // Shifting a 64-bit value by 64 is undefined, so a full accumulator is cleared instead. With
    // 19 bits pending, two bytes leave and 3 bits move down to the bottom.
    accumulator = count == 8 ? 0 : accumulator >> (8 * count);
    pending = count == 8 ? 0 : pending % 8;
}

void bit_writer_t::write_bit(uint32_t bit)
{
    flush_bytes();
    if (bit)
        accumulator |= uint64_t(1) << pending;
    ++pending;
}

void bit_writer_t::write_bits(uint32_t value, uint32_t n)
{
    check_bit_count(n);
    // At most 7 bits remain after this, so 32 more make 39 and always fit.
    flush_bytes();
    accumulator |= uint64_t(value & low_mask(n)) << pending;
    pending += n;
}

void bit_writer_t::write_raw64(const uint8_t bytes[8])
{
    flush_bytes();
    // At a byte boundary the bytes go straight to the sink; the slower path below gives the same
    // stream format at any bit offset.
    if (pending == 0) {
        write(bytes, 8);
        return;
    }
    for (int i = 0; i < 8; ++i)
        write_bits(bytes[i], 8);  // each one begins with flush_bytes
}

void bit_writer_t::write_uint64_packed(uint64_t v)
{
    // The flag bit tells the reader which form follows: 5 is stored as a 1 and 32 bits, 1 << 32 as
    // a 0 and eight bytes, low byte first.
    if ((v >> 32) == 0) {
        write_bit(1);
        write_bits(uint32_t(v), 32);
        return;
    }
    write_bit(0);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(v >> (8 * i));
    write_raw64(bytes);
}

void bit_writer_t::write_vec3(const vec3_t& v)
{
    write_bits(std::bit_cast<uint32_t>(v.x), 32);
    write_bits(std::bit_cast<uint32_t>(v.y), 32);
    write_bits(std::bit_cast<uint32_t>(v.z), 32);
}

void bit_writer_t::write_quat(const quat_t& q)
{
    write_bits(std::bit_cast<uint32_t>(q.x), 32);
    write_bits(std::bit_cast<uint32_t>(q.y), 32);
    write_bits(std::bit_cast<uint32_t>(q.z), 32);
    write_bits(std::bit_cast<uint32_t>(q.w), 32);
}

void bit_writer_t::finish()
{
    flush_bytes();
    if (pending == 0)
        return;
    const uint8_t last = uint8_t(accumulator & low_mask(pending));
    write(&last, 1);
    accumulator = 0;
    pending = 0;
}

bool bit_reader_t::fill(uint32_t n)
{
    if (available >= n)
        return true;
    // Rounds the missing bits up to bytes: for n = 32 with 3 bits left, 29 are missing, so four
    // bytes come in and 35 bits are available.
    uint32_t count = (n - available + 7) / 8;
    count = count > 4 ? 4 : count;
    uint8_t bytes[4] = {};
    if (read(bytes, count) < count)
        return false;
    const uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24;
    accumulator |= uint64_t(word) << available;
    available += 8 * count;
    return true;
}

bool bit_reader_t::read_bit(uint32_t& bit)
{
    if (!fill(1))
        return false;
    bit = uint32_t(accumulator & 1);
    accumulator >>= 1;
    --available;
    ++consumed;
    return true;
}

bool bit_reader_t::read_bits(uint32_t n, uint32_t& word)
{
    check_bit_count(n);
    if (!fill(n))
        return false;
    const uint32_t mask = low_mask(n);
    // The accumulator's bits above n belong to later values, so the mask keeps them out of word.
    word = (word & ~mask) | (uint32_t(accumulator) & mask);
    accumulator >>= n;
    available -= n;
    consumed += n;
    return true;
}

bool bit_reader_t::read_raw64(uint8_t bytes[8])
{
    uint32_t i = 0;
    // Buffered bytes precede those still in the source, so they are taken first. read_bit and
    // read_bits leave at most 7 bits, so this loop finds work only after a direct call of fill.
    for (; i < 8 && available >= 8; ++i) {
        bytes[i] = uint8_t(accumulator);
        accumulator >>= 8;
        available -= 8;
        consumed += 8;
    }
    if (i == 8)
        return true;
    // With 1 to 7 bits left over, every output byte straddles two stream bytes and must go through
    // read_bits.
    if (available > 0) {
        for (; i < 8; ++i) {
            uint32_t word = 0;
            if (!read_bits(8, word))
                return false;
            bytes[i] = uint8_t(word);
        }
        return true;
    }
    const size_t wanted = 8 - i;
    if (read(bytes + i, wanted) < wanted)
        return false;
    // This path bypasses read_bits, so it counts its bits itself.
    consumed += uint32_t(8 * wanted);
    return true;
}

bool bit_reader_t::read_uint32(uint32_t& value) { return read_bits(32, value); }

bool bit_reader_t::read_uint64_packed(uint64_t& value)
{
    uint32_t short_form = 0;
    if (!read_bit(short_form))
        return false;
    if (short_form) {
        uint32_t low = 0;
        if (!read_bits(32, low))
            return false;
        value = low;
        return true;
    }
    uint8_t bytes[8];
    if (!read_raw64(bytes))
        return false;
    value = 0;
    // Starts at the last byte, the highest one, to undo the writer's low-byte-first order.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return true;
}

namespace {

bool read_float(bit_reader_t& reader, float& out)
{
    uint32_t bits = 0;
    if (!reader.read_bits(32, bits))
        return false;
    out = std::bit_cast<float>(bits);
    return true;
}

}  // namespace

bool bit_reader_t::read_vec3(vec3_t& v)
{
    // Stops at the first component that fails, so earlier ones may already be overwritten.
    return read_float(*this, v.x) && read_float(*this, v.y) && read_float(*this, v.z);
}

bool bit_reader_t::read_quat(quat_t& q)
{
    return read_float(*this, q.x) && read_float(*this, q.y) && read_float(*this, q.z) && read_float(*this, q.w);
}

}  // namespace zarel
