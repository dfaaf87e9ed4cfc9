// What the vehicle benchmarks share: models of locators and box collisions
// written by our model writer, the flat ground they drive on and the pair
// table.
#pragma once

#include <string>
#include <vector>

#include "../tests/support/locator_model_source.h"
#include "gamesup/physics/physics_scene.h"
#include "model/model_file_writer.h"
#include "model_bench_world.h"
#include "physics_bench_world.h"

namespace zarel::bench {

using test::locators_t;

// /model/<name>.zmd and .zmg: one part "body" of one piece with the locators.
inline void add_locator_model(std::vector<model_bench_world_t::file_t>& files, const std::string& name,
                              const locators_t& locators)
{
    const test::locator_model_source_t source = test::locator_model_source("/model/none.mat", locators);
    std::string error;
    files.push_back({"/model/" + name + ".zmd", {}});
    write_model_desc(source.desc, files.back().second, error);
    files.push_back({"/model/" + name + ".zmg", {}});
    write_model_geom(source.geom, files.back().second, error);
}

// /model/<name>.zmc: one box of the full sizes, its centre at the height.
inline void add_box_collision(std::vector<model_bench_world_t::file_t>& files, const std::string& name,
                              float centre_height, const vec3_t& size)
{
    std::string error;
    files.push_back({"/model/" + name + ".zmc", {}});
    write_model_coll(test::box_collision_source(centre_height, size), files.back().second, error);
}

// A flat grid of 10 m quads, 400 m across.
struct vehicle_ground_mesh_t : ground_grid_t {
    vehicle_ground_mesh_t() : ground_grid_t(10.0f) {}
};

inline void set_pair(physics_scene_t& scene, uint32_t a, uint32_t b, bool collide)
{
    scene.collision_table[a * physics_group_count + b] = collide;
    scene.collision_table[b * physics_group_count + a] = collide;
}

}  // namespace zarel::bench
