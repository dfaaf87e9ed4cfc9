/*
 * Implements the vector operations that need the maths library, with no state between calls. The
 * checked normalize and the angle cosine guard against tiny lengths, while the other divisions by
 * a length need a non-zero vector from the caller. The last helpers convert coordinates to 1/256
 * steps to subtract an integer origin.
 */
#include "zlcore/math/vec.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarel {

float vec_t<float, 3>::length(const vec_t& v) { return std::sqrt(length_squared(v)); }

bool vec_t<float, 3>::normalize(vec_t& v)
{
    float l2 = length_squared(v);
    // The limit is on the squared length, so it refuses vectors shorter than about 0.0032.
    if (l2 <= 0.00001f)
        return false;
    float inv = 1.0f / std::sqrt(l2);
    v = v * inv;
    return true;
}

void vec3_min_assign(vec3_t& a, const vec3_t& b)
{
    a.x = std::min(a.x, b.x);
    a.y = std::min(a.y, b.y);
    a.z = std::min(a.z, b.z);
}

void vec3_max_assign(vec3_t& a, const vec3_t& b)
{
    a.x = std::max(a.x, b.x);
    a.y = std::max(a.y, b.y);
    a.z = std::max(a.z, b.z);
}

float vec3_distance_xz(const vec3_t& a, const vec3_t& b)
{
    float dz = a.z - b.z;
    float dx = a.x - b.x;
    return std::sqrt(dz * dz + dx * dx);
}

vec3_t vec3_round(const vec3_t& v)
{
    // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
    return {std::floor(v.x + 0.5f), std::floor(v.y + 0.5f), std::floor(v.z + 0.5f)};
}

float vec3_angle_cos(const vec3_t& a, const vec3_t& b)
{
    float lengths = vec3_t::length(a) * vec3_t::length(b);
    // Nearly zero vectors count as parallel; the clamp below keeps rounding from pushing the
    // cosine outside [-1, 1].
    if (lengths < 0.001f)
        return 1.0f;
    return std::clamp(vec3_t::dot(a, b) / lengths, -1.0f, 1.0f);
}

vec3_t vec3_project_onto(const vec3_t& direction, const vec3_t& v)
{
    vec3_t u = direction * (1.0f / vec3_t::length(direction));
    return u * vec3_t::dot(u, v);
}

void vec3_normalize(vec3_t& v) { v = v * (1.0f / vec3_t::length(v)); }

float vec3_length(const vec3_t& v) { return vec3_t::length(v); }

float vec3_distance(const vec3_t& a, const vec3_t& b) { return vec3_t::length(a - b); }

float vec3_distance_squared(const vec3_t& a, const vec3_t& b) { return vec3_t::length_squared(a - b); }

vec3_t vec3_lerp(const vec3_t& a, const vec3_t& b, float t) { return vec3_t::lerp(b, a, t); }

vec4_t vec4_lerp(const vec4_t& a, const vec4_t& b, float t)
{
    const float u = 1.0f - t;
    return {t * a.x + u * b.x, t * a.y + u * b.y, t * a.z + u * b.z, t * a.w + u * b.w};
}

namespace {

// Positions beyond the integer range would make the conversion undefined; they
// are pinned to its ends instead.
int32_t to_fixed_256(float p)
{
    double scaled = std::trunc(double(p) * 256.0);
    // Negated so that NaN, which fails every comparison, is caught here too.
    if (!(scaled > double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (scaled >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(scaled);
}

float relative_axis(float p, int32_t o)
{
    // With p = 2.505 and o = 512, i is 641, whole is 129 / 256 = 0.50390625, fraction is about
    // 0.00109, and the sum is 0.505.
    int32_t i = to_fixed_256(p);
    // The difference of two far-apart origins can leave the 32-bit range.
    float whole = float(double(int64_t(i) - int64_t(o)) / 256.0);
    float fraction = float(p - float(i) / 256.0f);
    return whole + fraction;
}

}  // namespace

vec3_t position_relative_to_origin(const vec3_t& position, const int32_t origin[3])
{
    return {relative_axis(position.x, origin[0]), relative_axis(position.y, origin[1]),
            relative_axis(position.z, origin[2])};
}

}  // namespace zarel
