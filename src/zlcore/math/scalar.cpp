/*
 * Wraps the standard square root and floor for floats, and steps a value so that it lands exactly
 * on its target.
 */
#include "zlcore/math/scalar.h"

#include <cmath>

namespace zarel {

float float_sqrt(float x) { return std::sqrt(x); }
float float_floor(float x) { return std::floor(x); }

float move_towards(float current, float target, float step)
{
    if (current < target)
        return current + step < target ? current + step : target;
    return current - step > target ? current - step : target;
}

}  // namespace zarel
