/*
 * Works out the rectangle an area marker covers and draws it for the no-weather area as a closed
 * line. The corners are found in world coordinates and made relative to the view's origin only
 * when drawn.
 */
#include "gamesup/hookup/area_markers.h"

#include "render/debug_lines.h"
#include "render/draw_context.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(shadow_map_u, "shadow_map", ZL_ATTR(size_x), ZL_ATTR(size_y), ZL_ATTR(inside_day_value),
                   ZL_ATTR(inside_night_value))
ZL_UNIT_ATTRIBUTES(no_weather_area_u, "no_weather_area", ZL_ATTR(size_x), ZL_ATTR(size_y))

void area_outline(const placement_t& placement, float size_x, float size_y, vec3_t corners[4])
{
    const quat_t& r = placement.orientation;
    const vec3_t half = quat_rotate_vector(r, vec3_t{size_x / 2.0f, 0.0f, size_y / 2.0f});
    const vec3_t ex = quat_rotate_vector(r, vec3_t{size_x, 0.0f, 0.0f});
    const vec3_t ez = quat_rotate_vector(r, vec3_t{0.0f, 0.0f, size_y});
    // The placement is the middle of the area. Unrotated at the origin, 4 by 2 gives (-2, -1),
    // (-2, 1), (2, 1) and (2, -1) in x and z.
    corners[0] = placement.position - half;
    corners[1] = corners[0] + ez;
    corners[2] = corners[1] + ex;
    corners[3] = corners[2] - ez;
}

void no_weather_area_u::draw(r_draw_context_t& context)
{
    vec3_t corners[4];
    area_outline(hookup_world_placement(node), size_x, size_y, corners);
    float loop[5 * 3];
    // The fifth point repeats the first, which closes the loop.
    for (int i = 0; i < 5; ++i) {
        const vec3_t point = position_relative_to_origin(corners[i % 4], context.view_origin);
        loop[3 * i] = point.x;
        loop[3 * i + 1] = point.y;
        loop[3 * i + 2] = point.z;
    }
    lines_add(loop, 5, outline_colour, nullptr);
}

}  // namespace zarel
