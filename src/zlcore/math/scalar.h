// Single-precision scalar helpers shared by the geometry routines.
#pragma once

namespace zarel {

inline constexpr float degrees_to_radians = 0.017453293f;
inline constexpr double radians_to_degrees = 57.29577791868205;

float float_sqrt(float x);
float float_floor(float x);
// Current moved towards the target by at most step, never past it.
float move_towards(float current, float target, float step);

}  // namespace zarel
