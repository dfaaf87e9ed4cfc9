// A plane holds the points p with n · p + d = 0; s(p) = n · p + d is the signed
// distance, scaled by the length of n (the normal is not normalised).
#pragma once

#include "zlcore/math/vec.h"

namespace zarel {

struct plane_t {
    vec3_t normal;
    float d;

    // False when n is zero; the plane is then left unchanged.
    static bool from_normal_and_point(plane_t& plane, const vec3_t& n, const vec3_t& p);

    float signed_distance(const vec3_t& p) const { return vec3_t::dot(normal, p) + d; }
    bool on_plane(const vec3_t& p, float tolerance) const;
    bool behind(const vec3_t& p) const { return signed_distance(p) <= 0.0f; }
    bool behind_within(const vec3_t& p, float x) const { return signed_distance(p) <= x; }
    bool in_front(const vec3_t& p) const { return signed_distance(p) >= 0.0f; }
    bool in_front_within(const vec3_t& p, float x) const { return signed_distance(p) >= -x; }
};

}  // namespace zarel
