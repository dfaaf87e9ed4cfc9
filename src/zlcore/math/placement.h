// A position with an orientation, and its scaled forms. The identity placement
// sits at the origin, unrotated.
#pragma once

#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct placement_t {
    vec3_t position{0.0f, 0.0f, 0.0f};
    quat_t orientation;

    static void assign(placement_t& a, const placement_t& b) { a = b; }
};

struct placement_scale_t {
    vec3_t position{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    quat_t orientation;
};

struct placement_nonuniform_t {
    vec3_t position{0.0f, 0.0f, 0.0f};
    vec3_t scale{1.0f, 1.0f, 1.0f};
    quat_t orientation;
};

// Turns the placement about the origin.
void placement_rotate(placement_t& p, const quat_t& q);
// Moves along a vector given in the placement's own frame.
void placement_move_local(placement_t& p, const vec3_t& v);
// a given in `frame`, expressed in the frame's parent.
placement_t placement_compose(const placement_t& a, const placement_t& frame);
// The inverse of placement_compose: a expressed in `frame`.
placement_t placement_relative(const placement_t& a, const placement_t& frame);
// From b at t = 0 to a at t = 1.
placement_t placement_interpolate(const placement_t& a, const placement_t& b, float t);

}  // namespace zarel
