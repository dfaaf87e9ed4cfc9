// The cubic Bezier curves of roads and traffic lanes, given by their end
// points and a handle at each end: the inner control points are
// start + start handle and end - end handle.
#pragma once

#include "zlcore/math/vec.h"

namespace zarel {

// The point at t (0 at the start, 1 at the end) and the unit tangent there;
// a curve without direction at t leaves the tangent as short as it came.
void bezier_point_and_tangent(const vec3_t& start, const vec3_t& start_handle, const vec3_t& end,
                              const vec3_t& end_handle, float t, vec3_t& point, vec3_t& tangent);

}  // namespace zarel
