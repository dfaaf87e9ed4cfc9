#include "zlcore/math/scalar.h"

#include <cmath>

namespace zarel {

float float_sqrt(float x) { return std::sqrt(x); }
float float_floor(float x) { return std::floor(x); }

}  // namespace zarel
