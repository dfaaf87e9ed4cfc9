// Small fixed-size vectors: 2, 3 and 4 floats and 2 ints, plain components.
#pragma once

#include <cstdint>

namespace zarel {

template <typename T, int N>
struct vec_t;

template <typename T>
struct vec_t<T, 2> {
    T x, y;

    friend bool operator==(const vec_t&, const vec_t&) = default;
    friend vec_t operator+(const vec_t& a, const vec_t& b) { return {a.x + b.x, a.y + b.y}; }
    friend vec_t operator-(const vec_t& a, const vec_t& b) { return {a.x - b.x, a.y - b.y}; }
    friend vec_t operator*(const vec_t& a, T s) { return {a.x * s, a.y * s}; }
};

template <>
struct vec_t<float, 3> {
    float x, y, z;

    static float dot(const vec_t& a, const vec_t& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static float length_squared(const vec_t& v) { return dot(v, v); }
    static float length(const vec_t& v);
    // Vectors this short have no usable direction: they are left as they are.
    static bool normalize(vec_t& v);
    static vec_t cross(const vec_t& a, const vec_t& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static vec_t lerp(const vec_t& a, const vec_t& b, float t)
    {
        return {(1.0f - t) * a.x + t * b.x, (1.0f - t) * a.y + t * b.y, (1.0f - t) * a.z + t * b.z};
    }

    friend bool operator==(const vec_t&, const vec_t&) = default;
    friend vec_t operator+(const vec_t& a, const vec_t& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend vec_t operator-(const vec_t& a, const vec_t& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend vec_t operator-(const vec_t& a) { return {-a.x, -a.y, -a.z}; }
    friend vec_t operator*(const vec_t& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend vec_t operator*(float s, const vec_t& a) { return {a.x * s, a.y * s, a.z * s}; }
    vec_t& operator+=(const vec_t& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
};

template <>
struct vec_t<float, 4> {
    float x, y, z, w;

    friend bool operator==(const vec_t&, const vec_t&) = default;
};

using vec2_t = vec_t<float, 2>;
using vec3_t = vec_t<float, 3>;
using vec4_t = vec_t<float, 4>;
using vec2i_t = vec_t<int, 2>;

void vec3_min_assign(vec3_t& a, const vec3_t& b);
void vec3_max_assign(vec3_t& a, const vec3_t& b);
float vec3_distance_xz(const vec3_t& a, const vec3_t& b);
vec3_t vec3_round(const vec3_t& v);
float vec3_angle_cos(const vec3_t& a, const vec3_t& b);
vec3_t vec3_project_onto(const vec3_t& direction, const vec3_t& v);
// Divides by the length whatever it is; vec_t::normalize is the guarded form.
void vec3_normalize(vec3_t& v);
float vec3_length(const vec3_t& v);
float vec3_distance(const vec3_t& a, const vec3_t& b);
float vec3_distance_squared(const vec3_t& a, const vec3_t& b);
// t·a + (1 − t)·b: t weighs the first vector, the reverse of vec_t::lerp.
vec3_t vec3_lerp(const vec3_t& a, const vec3_t& b, float t);
// The same for four floats (colours): t weighs the first.
vec4_t vec4_lerp(const vec4_t& a, const vec4_t& b, float t);

// World positions far from the origin are held relative to an integer origin in
// units of 1/256, so that the large whole part is subtracted without rounding.
vec3_t position_relative_to_origin(const vec3_t& position, const int32_t origin[3]);

}  // namespace zarel
