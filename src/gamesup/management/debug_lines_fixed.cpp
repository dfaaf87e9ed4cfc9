/*
 * Scales integer positions by 1/256 into floats and passes each segment, start first, to the debug
 * line drawing.
 */
#include "gamesup/management/debug_lines_fixed.h"

#include "render/debug_lines.h"

namespace zarel {

namespace {
void to_metres(const int32_t fixed[3], float out[3])
{
    // A step of 640 becomes exactly 2.5; only integers beyond 24 significant bits round in the
    // float conversion.
    for (int i = 0; i < 3; ++i)
        out[i] = float(fixed[i]) * (1.0f / 256.0f);
}
}  // namespace

void draw_line_fixed(const int32_t end[3], const int32_t start[3], uint32_t color, const mat4_t* matrix)
{
    float a[3];
    float b[3];
    to_metres(start, a);
    to_metres(end, b);
    lines_add_segment(a, b, color, matrix);
}

void draw_line_float_fixed(const vec3_t& start, const int32_t end[3], uint32_t color)
{
    const float a[3] = {start.x, start.y, start.z};
    float b[3];
    to_metres(end, b);
    lines_add_segment(a, b, color, nullptr);
}

}  // namespace zarel
