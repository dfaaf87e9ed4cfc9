// Debug lines of the physics layer, drawn through the engine's debug lines
// relative to the view's origin (1/256 m), so that they stay precise far
// from the map's zero point.
#pragma once

#include <cstdint>

#include "zlcore/math/vec.h"

namespace zarel {

class physics_scene_t;
class r_draw_context_t;

// Whether an object with its own mode draws under the scene's mode.
inline bool physics_debug_draws(int32_t own_mode, int32_t scene_mode)
{
    return own_mode != 2 && !(own_mode == 0 && scene_mode == 0);
}

// A line between two world positions.
void physics_draw_world_line(r_draw_context_t& view, const vec3_t& a, const vec3_t& b, uint32_t colour);
// A line between two positions of the scene's frame.
void physics_draw_scene_line(r_draw_context_t& view, const physics_scene_t* scene, const vec3_t& a,
                             const vec3_t& b, uint32_t colour);

}  // namespace zarel
