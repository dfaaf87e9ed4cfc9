// Bit-level packing of recorded data (the vehicles' placement histories):
// values go bit by bit into a 64-bit accumulator and leave for the byte sink,
// or come from the byte source, in whole bytes.
//
// Stream format: bits fill each byte from its lowest bit upwards, bytes follow
// in stream order, and a value of n bits gives its lowest bit first. So whole
// bytes written at a byte boundary stand unchanged, a 32-bit value there
// stands as its four little-endian bytes, and floats travel as their 32-bit
// patterns. One thread uses a stream at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel {

// The byte transport, supplied by the concrete streams of the users.
struct bit_stream_t {
    virtual ~bit_stream_t() = default;
    // The number of bytes actually read from the source.
    virtual size_t read(void* buffer, size_t count);
    virtual void write(const void* bytes, size_t count);
};

struct bit_writer_t : bit_stream_t {
    uint64_t accumulator = 0;
    uint32_t pending = 0;  // bits in the accumulator; below 8 after flush_bytes

    // Hands the whole pending bytes to the sink, low byte first.
    void flush_bytes();
    void write_bit(uint32_t bit);
    // n from 1 to 32.
    void write_bits(uint32_t value, uint32_t n);
    void write_raw64(const uint8_t bytes[8]);
    // 33 bits when the high word is 0, else 65.
    void write_uint64_packed(uint64_t v);
    void write_vec3(const vec3_t& v);
    void write_quat(const quat_t& q);
    // The routines above never hand the sink a partial byte, so up to seven
    // bits would stay behind when the owner stops writing. This completes
    // them with zero bits and hands the byte over; the owner calls it once
    // the last value is written. A stream already at a byte boundary gets
    // nothing more.
    void finish();
};

// Every read answers false when the source runs dry; what it stored in its
// outputs by then stays.
struct bit_reader_t : bit_stream_t {
    uint64_t accumulator = 0;
    uint32_t available = 0;  // bits in the accumulator
    uint32_t consumed = 0;   // bits taken so far

    // Makes at least n bits available, reading at most four bytes; on a short
    // read the reader's state is unchanged.
    bool fill(uint32_t n);
    bool read_bit(uint32_t& bit);
    // n from 1 to 32: the low n bits of word are replaced, the others stay.
    bool read_bits(uint32_t n, uint32_t& word);
    bool read_raw64(uint8_t bytes[8]);
    bool read_uint32(uint32_t& value);
    bool read_uint64_packed(uint64_t& value);
    bool read_vec3(vec3_t& v);
    bool read_quat(quat_t& q);
};

}  // namespace zarel
