// The recurring groups of the binary map files and clipboard records, as runs
// of little-endian 4-byte values through a file. Each operation answers true
// when every value was transferred; the first failed transfer ends it. They
// log nothing: callers know what the record was and report it.
#pragma once

#include <cstdint>
#include <cstring>

#include "zlcore/math/vec.h"

namespace zarel {

class file_t;
struct kdop_bounds_t;
struct quat_t;

// Ten floats: five minimums, then five maximums.
bool file_write_bounds(file_t* file, const float* bounds);
// On failure the value whose read failed is 0.0; later values are untouched.
bool file_read_bounds(file_t* file, float* bounds);
bool file_write_bounds(file_t* file, const kdop_bounds_t& bounds);
bool file_read_bounds(file_t* file, kdop_bounds_t& bounds);

// Stored w, x, y, z. On failure the destination is unchanged.
bool file_write_quat(file_t* file, const quat_t& quaternion);
bool file_read_quat(file_t* file, quat_t& quaternion);

// On failure the value whose read failed is 0.0; later values are untouched.
bool file_write_float3(file_t* file, const vec3_t& vector);
bool file_read_float3(file_t* file, vec3_t& vector);

// Three signed 32-bit values. On failure the values read so far are stored,
// the one whose read failed and the later ones are untouched.
bool file_write_int3(file_t* file, const int32_t* vector);
bool file_read_int3(file_t* file, int32_t* vector);

// Values decoded from bytes already at hand, little-endian whatever the
// host.
inline uint32_t decode_u32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
inline int32_t decode_i32(const uint8_t* at) { return int32_t(decode_u32(at)); }
inline float decode_f32(const uint8_t* at)
{
    const uint32_t bits = decode_u32(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Single values of the records. A failed u32 read leaves the value as it
// was; a failed u64 read makes it 0.
bool file_write_u32(file_t* file, uint32_t value);
bool file_read_u32(file_t* file, uint32_t& value);
// Up to ten values in one transfer, all or none: on failure nothing is
// stored and the file has not moved.
bool file_read_u32_run(file_t* file, uint32_t* values, int count);
bool file_write_u64(file_t* file, uint64_t value);
bool file_read_u64(file_t* file, uint64_t& value);
// A failed read leaves the value as it was.
bool file_write_u16(file_t* file, uint16_t value);
bool file_read_u16(file_t* file, uint16_t& value);
bool file_write_f32(file_t* file, float value);
bool file_read_f32(file_t* file, float& value);

}  // namespace zarel
