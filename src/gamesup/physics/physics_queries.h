// The world-coordinate wrappers of a scene's queries and initialisers: rays
// cast from world origins over world lengths, shapes sized in world units,
// and an actor's velocity in its own frame. They keep no state of their own.
#pragma once

#include <cstdint>

#include "gamesup/physics/physics_types.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/placement.h"

namespace zarel {

class physics_actor_t;
class physics_scene_t;
class physics_shape_t;

// The closest hit of the ray from a world origin along the direction for a
// world length, with the group stored as the scene's query group. The hit
// comes back in world units; a miss leaves the scene origin and
// physics_no_hit_distance x scale in it. Whether something was hit.
bool physics_scene_ray_test(physics_scene_t& scene, int32_t group, const vec3_t& origin, const vec3_t& direction,
                            float length, physics_ray_collision_t& hit);
// Empties the list, casts the ray the same way and fills the list with the
// hits in world units, nearest first. The number of hits.
uint32_t physics_scene_ray_test_all(physics_scene_t& scene, int32_t group, const vec3_t& origin,
                                    const vec3_t& direction, float length,
                                    array_dyn_t<physics_ray_collision_t>& hits);
// The first count records by ascending distance; equal distances in any
// order.
void physics_sort_hits_by_distance(array_dyn_t<physics_ray_collision_t>& hits, uint32_t count);

// The actor's linear velocity in its own frame: turned by the inverse of its
// normalised render rotation.
vec3_t physics_actor_local_velocity(const physics_actor_t& actor);

// The shape's initialisers with sizes in world units (x the scene's inverse
// scale) and a placement, when given, in world units: on an actor it is
// relative to the actor (its position x inverse scale), standing alone it is
// in the world (minus the scene's origin, x inverse scale); its rotation
// stays. The shape must belong to a scene.
bool physics_shape_init_box_scaled(const placement_t* world, physics_shape_t& shape, const vec3_t& size,
                                   physics_actor_t* actor);
bool physics_shape_init_sphere_scaled(const placement_t* world, physics_shape_t& shape, float radius,
                                      physics_actor_t* actor);
bool physics_shape_init_capsule_scaled(const placement_t* world, physics_shape_t& shape, float length, float radius,
                                       physics_actor_t* actor);

}  // namespace zarel
