/*
 * Builds, combines and blends rotations held as quaternions and converts them to and from Euler
 * angles and directions. In quat_product(a, b) b acts first, and the conjugate serves as the
 * inverse, so rotating and converting expect unit quaternions. Euler angles are held as heading
 * about y, pitch about x and roll about z, with -z as forward. The way back to angles goes through
 * a matrix.
 */
#include "zlcore/math/quat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zlcore/math/math_kernels.h"
#include "zlcore/math/scalar.h"

namespace zarel {

namespace {
constexpr double pi = std::numbers::pi;
}  // namespace

quat_t quat_product(const quat_t& a, const quat_t& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

void quat_multiply(quat_t& a, const quat_t& b) { a = quat_product(a, b); }

quat_t quat_conjugate(const quat_t& q) { return {q.w, -q.x, -q.y, -q.z}; }

quat_t quat_difference(const quat_t& a, const quat_t& b) { return quat_product(a, quat_conjugate(b)); }

quat_t quat_from_axis_angle(const vec3_t& axis, float angle)
{
    // The axis may have any length except zero, since it is divided by that length here.
    vec3_t n = axis * (1.0f / vec3_t::length(axis));
    float s = std::sin(angle * 0.5f);
    return {std::cos(angle * 0.5f), n.x * s, n.y * s, n.z * s};
}

void quat_normalize(quat_t& q)
{
    float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length > 0.0f) {
        float inv = 1.0f / length;
        q = {q.w * inv, q.x * inv, q.y * inv, q.z * inv};
    }
}

vec3_t quat_rotate_vector(const quat_t& q, const vec3_t& v)
{
    vec3_t u{q.x, q.y, q.z};
    // Half of q v q* multiplied out for a unit q; the return doubles it.
    vec3_t r = (q.w * q.w - 0.5f) * v + q.w * vec3_t::cross(u, v) + vec3_t::dot(u, v) * u;
    return r * 2.0f;
}

vec3_t quat_rotate_vector_inverse(const quat_t& q, const vec3_t& v)
{
    return quat_rotate_vector(quat_conjugate(q), v);
}

vec3_t quat_forward_vector(const quat_t& q) { return quat_rotate_vector(q, {0.0f, 0.0f, -1.0f}); }

namespace {

float dot4(const quat_t& a, const quat_t& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

quat_t blend(const quat_t& b, float sb, const quat_t& a, float sa)
{
    return {sb * b.w + sa * a.w, sb * b.x + sa * a.x, sb * b.y + sa * a.y, sb * b.z + sa * a.z};
}

quat_t negated(const quat_t& q) { return {-q.w, -q.x, -q.y, -q.z}; }

}  // namespace

quat_t quat_slerp(const quat_t& a_in, const quat_t& b, float t)
{
    quat_t a = a_in;
    float c = dot4(b, a);
    // q and -q are the same rotation, so negating a takes the shorter arc: c = -0.5 stands for 120
    // degrees between the two, 0.5 for 60.
    if (c < 0.0f) {
        c = -c;
        a = negated(a);
    }
    // At either end the weights below come out exactly 0 and 1: a pose mixed
    // in fully (most animation slots) skips the arc functions.
    if (t == 0.0f)
        return blend(b, 1.0f, a, 0.0f);
    if (t == 1.0f)
        return blend(b, 0.0f, a, 1.0f);
    // Nearly equal rotations: sin θ would vanish, a straight blend is as good.
    if (c > 0.9999f)
        return blend(b, 1.0f - t, a, t);
    // c is now at most 0.9999, so acos is defined and s is not zero. For c = 0.5 and t = 0.25 the
    // weights are about 0.816 for b and 0.299 for a.
    float theta = std::acos(c);
    float s = std::sin(theta);
    return blend(b, std::sin((1.0f - t) * theta) / s, a, std::sin(t * theta) / s);
}

quat_t quat_nlerp(const quat_t& a_in, const quat_t& b, float t)
{
    // Once the dot product is not negative, two unit quaternions cannot cancel out, so the blend
    // has a length to normalise.
    quat_t a = dot4(a_in, b) < 0.0f ? negated(a_in) : a_in;
    quat_t r = blend(b, 1.0f - t, a, t);
    quat_normalize(r);
    return r;
}

mat4_t quat_to_matrix(const quat_t& q)
{
    float w = q.w, x = q.x, y = q.y, z = q.z;
    // Stored row by row for column vectors: a quarter turn about z gives m[1] = -1 and m[4] = 1,
    // taking x to y.
    return {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y), 0.0f,
             2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x), 0.0f,
             2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f,
             0.0f, 0.0f, 0.0f, 1.0f}};
}

mat4_t quat_to_matrix_transposed(const quat_t& q) { return quat_to_matrix(quat_conjugate(q)); }

quat_t quat_from_euler_radians(const vec3_t& angles)
{
    // Factors further right act earlier, so a vector is turned by roll, then pitch, then heading.
    quat_t q = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, angles.x);
    quat_multiply(q, quat_from_axis_angle({1.0f, 0.0f, 0.0f}, angles.y));
    quat_multiply(q, quat_from_axis_angle({0.0f, 0.0f, 1.0f}, angles.z));
    return q;
}

quat_t quat_from_euler_degrees(const vec3_t& angles)
{
    return quat_from_euler_radians(angles * degrees_to_radians);
}

namespace {

// One decomposition serves both units: `quarter_turn` is 90 or π/2, `scale`
// turns radians into the wanted unit.
vec3_t matrix_to_euler(const mat4_t& m, double scale, double quarter_turn)
{
    // Rounding can carry m[4] just past 1, where asin gives NaN, hence the clamp.
    double roll = std::asin(std::clamp(double(-m[4]), -1.0, 1.0)) * scale;
    double heading, pitch;
    if (roll > -quarter_turn && roll < quarter_turn) {
        // m[5], m[6], m[0] and m[8] share the cosine of roll as a factor, which cancels in each
        // pair but vanishes at a quarter turn.
        pitch = std::atan2(double(m[6]), double(m[5])) * scale;
        heading = std::atan2(double(m[8]), double(m[0])) * scale;
    } else {
        heading = 0.0;
        pitch = std::atan2(double(-m[2]), double(m[10])) * scale;
        if (roll <= -quarter_turn)
            pitch = -pitch;
    }
    return {float(-heading), float(-pitch), float(-roll)};
}

vec3_t direction_to_euler(const vec3_t& d, double scale, double quarter, double three_quarters, double full,
                          double half)
{
    float len = vec3_t::length(d);
    if (len < 0.00001f)
        return {0.0f, 0.0f, 0.0f};
    double pitch = std::asin(std::clamp(double(d.y / len), -1.0, 1.0)) * scale;
    double heading;
    if (std::fabs(d.z) < 0.00001f) {
        heading = d.x < 0.0f ? quarter : d.x > 0.0f ? three_quarters : 0.0;
    } else {
        // atan covers only half the circle, so the sign of z picks the half: in degrees, (1, 0,
        // -1) gives -45 and becomes 315, while (1, 0, 1) gives 45 and becomes 225.
        double h = std::atan(double(d.x) / double(d.z)) * scale;
        if (d.z < 0.0f)
            heading = h < 0.0 ? h + full : h;
        else
            heading = h + half;
    }
    return {float(heading), float(pitch), 0.0f};
}

}  // namespace

vec3_t quat_to_euler_degrees(const quat_t& q) { return matrix_to_euler(quat_to_matrix(q), radians_to_degrees, 90.0); }

vec3_t quat_to_euler_radians(const quat_t& q) { return matrix_to_euler(quat_to_matrix(q), 1.0, pi / 2.0); }

vec3_t direction_to_euler_degrees(const vec3_t& d)
{
    return direction_to_euler(d, radians_to_degrees, 90.0, 270.0, 360.0, 180.0);
}

vec3_t direction_to_euler_radians(const vec3_t& d)
{
    return direction_to_euler(d, 1.0, pi / 2.0, 3.0 * pi / 2.0, 2.0 * pi, pi);
}

quat_t quat_from_direction(const vec3_t& d) { return quat_from_euler_degrees(direction_to_euler_degrees(d)); }

vec3_t euler_degrees_to_direction(const vec3_t& angles)
{
    mat4_t m;
    // Goes through the kernel table, so start-up must have filled it first. With a count of 1 the
    // strides reach no second element.
    math_kernels.mat4_rotation_euler(&m, angles);
    vec3_t forward{0.0f, 0.0f, -1.0f};
    vec3_t result;
    math_kernels.mat4_transform_vectors(&result, &forward, &m, 1, sizeof(vec3_t), sizeof(vec3_t));
    return result;
}

}  // namespace zarel
