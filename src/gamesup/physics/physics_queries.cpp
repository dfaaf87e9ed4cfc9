#include "gamesup/physics/physics_queries.h"

#include <algorithm>

#include "gamesup/physics/physics_scene.h"

namespace zarel {

uint32_t physics_scene_ray_test_all(physics_scene_t& scene, int32_t group, const vec3_t& origin,
                                    const vec3_t& direction, float length,
                                    array_dyn_t<physics_ray_collision_t>& hits)
{
    hits.set_count(0);
    scene.query_group = group;
    scene.query_ray_all(group, physics_world_to_scene(scene, origin), direction, length * scene.inverse_scale, hits);
    const uint32_t count = hits.count();
    for (uint32_t i = 0; i < count; ++i) {
        hits[i].position = scene.origin + hits[i].position * scene.scale;
        hits[i].distance *= scene.scale;
    }
    if (count >= 2)
        physics_sort_hits_by_distance(hits, count);
    return count;
}

void physics_sort_hits_by_distance(array_dyn_t<physics_ray_collision_t>& hits, uint32_t count)
{
    std::sort(hits.data(), hits.data() + std::min(count, hits.count()),
              [](const physics_ray_collision_t& a, const physics_ray_collision_t& b) { return a.distance < b.distance; });
}

}  // namespace zarel
