// The world-coordinate wrappers of a scene's queries. Only the all-hits ray
// is here yet; the closest ray, the shapes from collision descriptions and
// the shape boxes join it.
#pragma once

#include <cstdint>

#include "gamesup/physics/physics_types.h"
#include "zlcore/collections/arrays/array_dyn.h"

namespace zarel {

class physics_scene_t;

// Empties the list, casts the ray from a world origin along the direction
// for a world length through the scene with the group as its query group,
// and fills the list with the hits in world units, nearest first. The
// number of hits.
uint32_t physics_scene_ray_test_all(physics_scene_t& scene, int32_t group, const vec3_t& origin,
                                    const vec3_t& direction, float length,
                                    array_dyn_t<physics_ray_collision_t>& hits);
// The first count records by ascending distance; equal distances in any
// order.
void physics_sort_hits_by_distance(array_dyn_t<physics_ray_collision_t>& hits, uint32_t count);

}  // namespace zarel
