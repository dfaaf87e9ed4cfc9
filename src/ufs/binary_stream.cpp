/*
 * Moves fixed groups of numbers between memory and a file at its current position, lowest byte
 * first. The group writers issue one 4-byte write per value, so a failure midway leaves the
 * earlier values in the file. The group readers first ask for everything in one transfer; only
 * when that fails do they go through the values again one at a time, storing what is there until
 * one is missing. This relies on a failed read not moving the file, since both passes must start
 * at the same byte.
 */
#include "ufs/binary_stream.h"

#include <cstring>

#include "ufs/file.h"
#include "zlcore/math/kdop_bounds.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// Bytes are placed one by one, so the files read the same on any host.
bool write_u32(file_t* file, uint32_t value)
{
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return file->write(bytes, sizeof bytes);
}

bool read_u32(file_t* file, uint32_t& value)
{
    uint8_t bytes[4];
    if (!file->read(bytes, sizeof bytes))
        return false;
    value = decode_u32(bytes);
    return true;
}

constexpr int max_run = 10;

// Up to the ten values of a bounds record in one transfer, so that a record
// costs one request rather than one a value. False when they are not all
// there: nothing is stored and the file has not moved, so a caller's value
// by value path can then tell which one failed.
bool read_u32_run(file_t* file, uint32_t* values, int count)
{
    uint8_t bytes[4 * max_run];
    // The count is tested before the read, so a run too long for the local buffer fails without
    // touching the file.
    if (count > max_run || !file->read(bytes, 4 * uint64_t(count)))
        return false;
    for (int i = 0; i < count; ++i) {
        values[i] = decode_u32(bytes + 4 * i);
    }
    return true;
}

bool read_float_run(file_t* file, float* values, int count)
{
    uint32_t bits[max_run];
    if (!read_u32_run(file, bits, count))
        return false;
    // Bit patterns are copied, not converted: 0x3F800000 arrives as 1.0, and a NaN keeps its exact
    // bits.
    std::memcpy(values, bits, sizeof(float) * size_t(count));
    return true;
}

bool write_float(file_t* file, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return write_u32(file, bits);
}

bool read_float(file_t* file, float& value)
{
    uint32_t bits;
    if (!read_u32(file, bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool write_floats(file_t* file, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!write_float(file, values[i]))
            return false;
    return true;
}

// Stores each value as it arrives; the one that could not be read becomes 0.
bool read_floats_zeroing(file_t* file, float* values, int count)
{
    if (read_float_run(file, values, count))
        return true;
    for (int i = 0; i < count; ++i) {
        if (!read_float(file, values[i])) {
            values[i] = 0.0f;
            return false;
        }
    }
    return true;
}

}  // namespace

bool file_write_u32(file_t* file, uint32_t value) { return write_u32(file, value); }
bool file_read_u32(file_t* file, uint32_t& value) { return read_u32(file, value); }
bool file_read_u32_run(file_t* file, uint32_t* values, int count) { return read_u32_run(file, values, count); }

bool file_write_u64(file_t* file, uint64_t value)
{
    // The low half goes first, as file_read_u64 expects; when the second write fails, the low half
    // is already in the file.
    return write_u32(file, uint32_t(value)) && write_u32(file, uint32_t(value >> 32));
}

bool file_read_u64(file_t* file, uint64_t& value)
{
    uint8_t bytes[8];
    if (!file->read(bytes, sizeof bytes)) {
        value = 0;
        return false;
    }
    value = 0;
    // Starts at the last byte, the highest one: 01 02 followed by six zero bytes gives 0x0201, or
    // 513.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return true;
}

bool file_write_bounds(file_t* file, const float* bounds) { return write_floats(file, bounds, 10); }
bool file_read_bounds(file_t* file, float* bounds) { return read_floats_zeroing(file, bounds, 10); }

bool file_write_bounds(file_t* file, const kdop_bounds_t& bounds)
{
    return write_floats(file, bounds.minima, 5) && write_floats(file, bounds.maxima, 5);
}

bool file_read_bounds(file_t* file, kdop_bounds_t& bounds)
{
    // With 28 bytes left, the minimums take 20, the run of five maximums fails, and the second
    // pass stores two maximums, sets the third to 0 and stops; the last two keep their old values.
    // A failure among the minimums leaves the maximums untouched.
    return read_floats_zeroing(file, bounds.minima, 5) && read_floats_zeroing(file, bounds.maxima, 5);
}

bool file_write_quat(file_t* file, const quat_t& quaternion)
{
    const float values[4] = {quaternion.w, quaternion.x, quaternion.y, quaternion.z};
    return write_floats(file, values, 4);
}

bool file_read_quat(file_t* file, quat_t& quaternion)
{
    // The values gather here first, so a failure at any of the four leaves the caller's quaternion
    // whole, though the file may have moved past those already read.
    float values[4];
    if (!read_float_run(file, values, 4))
        for (float& value : values)
            if (!read_float(file, value))
                return false;
    quaternion = {values[0], values[1], values[2], values[3]};
    return true;
}

bool file_write_float3(file_t* file, const vec3_t& vector)
{
    const float values[3] = {vector.x, vector.y, vector.z};
    return write_floats(file, values, 3);
}

bool file_read_float3(file_t* file, vec3_t& vector)
{
    float values[3];
    if (read_float_run(file, values, 3)) {
        vector = {values[0], values[1], values[2]};
        return true;
    }
    float* fields[3] = {&vector.x, &vector.y, &vector.z};
    for (float* field : fields) {
        if (!read_float(file, *field)) {
            *field = 0.0f;
            return false;
        }
    }
    return true;
}

bool file_write_int3(file_t* file, const int32_t* vector)
{
    for (int i = 0; i < 3; ++i)
        if (!write_u32(file, uint32_t(vector[i])))
            return false;
    return true;
}

bool file_read_int3(file_t* file, int32_t* vector)
{
    uint32_t values[3];
    if (read_u32_run(file, values, 3)) {
        for (int i = 0; i < 3; ++i)
            vector[i] = int32_t(values[i]);
        return true;
    }
    for (int i = 0; i < 3; ++i) {
        // A local takes the read, so a failed one cannot disturb the vector: with 8 bytes left,
        // two elements are stored and the third keeps its value.
        uint32_t bits;
        if (!read_u32(file, bits))
            return false;
        vector[i] = int32_t(bits);
    }
    return true;
}

bool file_write_u16(file_t* file, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    return file->write(bytes, sizeof bytes);
}

bool file_read_u16(file_t* file, uint16_t& value)
{
    uint8_t bytes[2];
    if (!file->read(bytes, sizeof bytes))
        return false;
    // Both bytes widen to int before the shift, so the high one is not lost: 34 12 reads as
    // 0x1234.
    value = uint16_t(bytes[0] | bytes[1] << 8);
    return true;
}

bool file_write_f32(file_t* file, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return write_u32(file, bits);
}

bool file_read_f32(file_t* file, float& value)
{
    uint32_t bits;
    if (!read_u32(file, bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

}  // namespace zarel
