// The tyre: a bristle model with one deflection per direction, an elliptic
// friction limit from the surface's four coefficients and a semi-implicit
// update of the wheel's spin. It turns the wheel's velocity over the ground,
// its load and the torque on it into a longitudinal and a lateral force and
// a new spin.
#pragma once

#include "zlcore/math/vec.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

// The coefficients of the surface under the wheels, written by the vehicle
// before its wheels are evaluated.
struct friction_surface_t {
    float kinetic_x = 0.75f;
    float kinetic_y = 0.79f;
    float static_x = 1.24f;
    float static_y = 1.18f;
};

struct friction_forces_t {
    float longitudinal = 0.0f;
    float lateral = 0.0f;
};

class physics_friction_u : public unit_t {
    ZL_UNIT_CLASS(physics_friction_u, unit_t)

    static constexpr float sigma0 = 40.0f;
    static constexpr float sigma1 = 40.0f;
    static constexpr float sigma2 = 0.002f;

    // velocity in the vehicle frame, steering in degrees; w is the wheel's
    // spin, updated in place. Without contact the deflections reset and
    // nothing else changes.
    friction_forces_t step(const friction_surface_t& surface, vec3_t velocity, float load, float steering,
                           float torque, float& w, bool contact);

    float deflection_x = 0.0f;
    float deflection_y = 0.0f;
    float radius = 0.59f;
    float step_length = 0.39f;
    float inertia = 0.0f;
};

}  // namespace zarel
