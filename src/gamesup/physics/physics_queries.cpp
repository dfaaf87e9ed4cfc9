/*
 * Lets callers work in world units with a scene that computes in its own. Ray tests convert the
 * start and length, run the scene's query and convert the hits back; the shape helpers convert
 * sizes and an optional placement before calling the shape's init methods. The same two anonymous
 * helpers serve these paths, so a change to the scene's units must be made in both directions.
 */
#include "gamesup/physics/physics_queries.h"

#include <algorithm>
#include <vector>

#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

void hit_to_world(const physics_scene_t& scene, physics_ray_collision_t& hit)
{
    // A position takes scale and origin, a distance only the scale: with origin x 100 and scale 2,
    // a hit at x 3 and distance 1.5 becomes 106 and 3.
    hit.position = scene.origin + hit.position * scene.scale;
    hit.distance *= scene.scale;
}

// A placement on an actor is relative to it: only its units change. One
// standing alone is in the world and moves by the scene's origin too.
placement_t placement_to_scene(const physics_scene_t& scene, const placement_t& given, const physics_actor_t* actor)
{
    if (actor)
        return {given.position * scene.inverse_scale, given.orientation};
    return {physics_world_to_scene(scene, given.position), given.orientation};
}

}  // namespace

bool physics_scene_ray_test(physics_scene_t& scene, int32_t group, const vec3_t& origin, const vec3_t& direction,
                            float length, physics_ray_collision_t& hit)
{
    scene.query_group = group;
    const bool found = scene.query_ray_closest(group, physics_world_to_scene(scene, origin), direction,
                                               length * scene.inverse_scale, hit);
    // The conversion runs on a miss too, so read the hit only when the result is true.
    hit_to_world(scene, hit);
    return found;
}

uint32_t physics_scene_ray_test_all(physics_scene_t& scene, int32_t group, const vec3_t& origin,
                                    const vec3_t& direction, float length,
                                    array_dyn_t<physics_ray_collision_t>& hits)
{
    // Emptying the list first keeps hits of an earlier query out of the conversion below, which
    // would scale them twice.
    hits.set_count(0);
    scene.query_group = group;
    scene.query_ray_all(group, physics_world_to_scene(scene, origin), direction, length * scene.inverse_scale, hits);
    const uint32_t count = hits.count();
    for (uint32_t i = 0; i < count; ++i)
        hit_to_world(scene, hits[i]);
    if (count >= 2)
        physics_sort_hits_by_distance(hits, count);
    return count;
}

void physics_sort_hits_by_distance(array_dyn_t<physics_ray_collision_t>& hits, uint32_t count)
{
    // The clamp keeps the pointers inside the array; records past count stay where they are.
    // Distances 5, 2, 9 with count 2 become 2, 5, 9.
    count = std::min(count, hits.count());
    // The records are sorted through pointers and copied back: a record
    // moves once, however many comparisons it meets.
    std::vector<const physics_ray_collision_t*> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = &hits[i];
    std::sort(order.begin(), order.end(), [](const physics_ray_collision_t* a, const physics_ray_collision_t* b) {
        return a->distance < b->distance;
    });
    // The pointers refer to the records in hits, so the sorted copy must be complete before
    // anything is written back.
    std::vector<physics_ray_collision_t> sorted(count);
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = *order[i];
    std::copy(sorted.begin(), sorted.end(), hits.data());
}

vec3_t physics_actor_local_velocity(const physics_actor_t& actor)
{
    quat_t rotation = actor.render_rotation();
    quat_normalize(rotation);
    // The result stays in scene units: an actor whose own x axis points along the scene's y and
    // moves at (0, 3, 0) gives (3, 0, 0).
    return quat_rotate_vector_inverse(rotation, actor.linear_velocity());
}

bool physics_shape_init_box_scaled(const placement_t* world, physics_shape_t& shape, const vec3_t& size,
                                   physics_actor_t* actor)
{
    const physics_scene_t& scene = *shape.scene;
    // The shape must already have its scene. A null placement is passed on as null, not as the
    // default one built here.
    const placement_t local = world ? placement_to_scene(scene, *world, actor) : placement_t{};
    return shape.init_box(actor, size * scene.inverse_scale, world ? &local : nullptr);
}

bool physics_shape_init_sphere_scaled(const placement_t* world, physics_shape_t& shape, float radius,
                                      physics_actor_t* actor)
{
    const physics_scene_t& scene = *shape.scene;
    const placement_t local = world ? placement_to_scene(scene, *world, actor) : placement_t{};
    return shape.init_sphere(actor, radius * scene.inverse_scale, world ? &local : nullptr);
}

bool physics_shape_init_capsule_scaled(const placement_t* world, physics_shape_t& shape, float length, float radius,
                                       physics_actor_t* actor)
{
    const physics_scene_t& scene = *shape.scene;
    // This local lives only until the return, so init_capsule may use the pointer during the call
    // but must not keep it.
    const placement_t local = world ? placement_to_scene(scene, *world, actor) : placement_t{};
    return shape.init_capsule(actor, length * scene.inverse_scale, radius * scene.inverse_scale,
                              world ? &local : nullptr);
}

}  // namespace zarel
