// Debug lines between map positions in 1/256 m, for the editor's outlines of
// items. The positions are turned into metres and drawn with the debug
// lines; the matrix, when given, moves the line (a view's origin shift).
#pragma once

#include <cstdint>

#include "zlcore/math/vec.h"

namespace zarel {

template <typename T, int N>
struct mat_sq_t;
using mat4_t = mat_sq_t<float, 4>;

void draw_line_fixed(const int32_t end[3], const int32_t start[3], uint32_t color, const mat4_t* matrix);
void draw_line_float_fixed(const vec3_t& start, const int32_t end[3], uint32_t color);

}  // namespace zarel
