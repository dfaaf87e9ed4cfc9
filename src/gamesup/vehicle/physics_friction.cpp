#include "gamesup/vehicle/physics_friction.h"

#include <algorithm>
#include <cmath>

namespace zarel {

ZL_UNIT_ATTRIBUTES(physics_friction_u, "physics_friction")

namespace {

float length2(float a, float b) { return std::sqrt(a * a + b * b); }

}  // namespace

friction_forces_t physics_friction_u::step(const friction_surface_t& surface, vec3_t velocity, float load,
                                           float steering, float torque, float& w, bool contact)
{
    friction_forces_t forces;
    const float kx2 = surface.kinetic_x * surface.kinetic_x;
    const float ky2 = surface.kinetic_y * surface.kinetic_y;
    // A surface without kinetic friction grips nothing (its bristles would
    // divide by zero).
    if (!contact || !(kx2 > 0.0f) || !(ky2 > 0.0f)) {
        deflection_x = deflection_y = 0.0f;
        return forces;
    }
    if (std::fabs(steering) > 0.001f) {
        // Into the wheel's frame: a turn about the vertical axis by -steering.
        const float angle = -steering * 0.017453292f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        velocity = {velocity.x * c + velocity.z * s, velocity.y, -velocity.x * s + velocity.z * c};
    }
    const float R = radius;
    const float h = step_length;
    const float v_long = velocity.z;
    const float sx = w * R + v_long;
    const float sy = velocity.x;

    float K = 0.0f;
    // With no sliding at all every norm below is 0; K's limit there is 0.
    if (sx != 0.0f || sy != 0.0f) {
        const float kinetic_num = length2(sx * kx2, sy * ky2);
        const float g_k = kinetic_num / length2(sx * surface.kinetic_x, sy * surface.kinetic_y);
        const float g_s = length2(sx * surface.static_x * surface.static_x, sy * surface.static_y * surface.static_y) /
                          length2(sx * surface.static_x, sy * surface.static_y);
        // The grip falls from the static towards the kinetic coefficients as
        // the tyre slides faster. Growing with the sliding speed instead, it
        // made a sliding tyre grip ever harder and each step overshoot the
        // last: a locked wheel at speed threw the truck forward.
        const float e = std::exp(-0.25f * length2(sx, sy));
        const float g = g_k + e * (g_s - g_k);
        K = sigma0 * kinetic_num / g;
    }
    const float zx = (deflection_x + h * sx) / (1.0f + h * K / kx2);
    const float zy = (deflection_y + h * sy) / (1.0f + h * K / ky2);

    forces.lateral = load * (-sigma0 * zy - sigma1 * (zy - deflection_y) - sigma2 * sy);
    // The viscous term takes the ground speed, not the sliding velocity.
    const float bracket = -sigma0 * zx - sigma1 * (zx - deflection_x) - sigma2 * v_long;
    const float w_new = (w * inertia + h * (torque + load * R * bracket)) / (inertia + h * R * R * load * sigma2);
    forces.longitudinal = ((w_new - w) * inertia - h * torque) / (h * R);
    if (!std::isfinite(forces.longitudinal) || !std::isfinite(forces.lateral) || !std::isfinite(w_new)) {
        // Whatever fed the step (a body thrown far, a broken value) must not
        // carry NaN into the solver, where it would spread to every body.
        deflection_x = deflection_y = 0.0f;
        return {};
    }

    deflection_x = zx;
    deflection_y = zy;
    w = w_new;
    return forces;
}

}  // namespace zarel
