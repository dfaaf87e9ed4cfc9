// What the vehicle benchmarks share: models of locators and box collisions
// written by our model writer, the flat ground they drive on, the pair
// table and the clock.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "gamesup/physics/physics_scene.h"
#include "model/model_file_writer.h"
#include "model_bench_world.h"

namespace zarel::bench {

using locators_t = std::vector<std::pair<std::string, vec3_t>>;

// /model/<name>.zmd and .zmg: one part "body" of one piece with the locators.
inline void add_locator_model(std::vector<model_bench_world_t::file_t>& files, const std::string& name,
                              const locators_t& locators)
{
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = {"default"};
    desc.variants = {"default"};
    desc.parts.resize(1);
    desc.material_paths = {{"/model/none.mat"}};
    model_geom_source_t geom;
    geom.radius = 5;
    model_geom_source_t::part_t part;
    part.name = "body";
    part.piece_count = 1;
    part.locator_count = uint32_t(locators.size());
    geom.parts.push_back(part);
    model_geom_source_t::piece_t piece;
    piece.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    piece.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    piece.texcoords = {0, 0, 0, 0, 0, 0};
    piece.colors = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    piece.indices = {0, 1, 2};
    geom.pieces.push_back(piece);
    for (const auto& [locator_name, at] : locators) {
        model_geom_source_t::locator_t locator;
        locator.name = locator_name;
        locator.position[0] = at.x;
        locator.position[1] = at.y;
        locator.position[2] = at.z;
        geom.locators.push_back(locator);
    }
    std::string error;
    files.push_back({"/model/" + name + ".zmd", {}});
    write_model_desc(desc, files.back().second, error);
    files.push_back({"/model/" + name + ".zmg", {}});
    write_model_geom(geom, files.back().second, error);
}

// /model/<name>.zmc: one box of the full sizes, its centre at the height.
inline void add_box_collision(std::vector<model_bench_world_t::file_t>& files, const std::string& name,
                              float centre_height, const vec3_t& size)
{
    model_coll_source_t source;
    source.looks = {"default"};
    source.variants = {"default"};
    source.material_count = 1;
    source.materials = {{1}};
    model_coll_source_t::item_t box;
    box.kind = 1;
    box.position[1] = centre_height;
    box.extent[0] = size.x;
    box.extent[1] = size.y;
    box.extent[2] = size.z;
    source.variant_items = {{box}};
    std::string error;
    files.push_back({"/model/" + name + ".zmc", {}});
    write_model_coll(source, files.back().second, error);
}

// A flat grid of 10 m quads, 400 m across.
struct vehicle_ground_mesh_t {
    std::vector<vec3_t> vertices;
    std::vector<uint32_t> indices;
    vehicle_ground_mesh_t()
    {
        constexpr int cells = 40;
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x)
                vertices.push_back({float(x - cells / 2) * 10.0f, 0.0f, float(z - cells / 2) * 10.0f});
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                const uint32_t a = uint32_t(z * (cells + 1) + x), b = a + 1, c = a + cells + 1, d = c + 1;
                for (uint32_t index : {a, c, b, b, c, d})
                    indices.push_back(index);
            }
    }
};

inline void set_pair(physics_scene_t& scene, uint32_t a, uint32_t b, bool collide)
{
    scene.collision_table[a * physics_group_count + b] = collide;
    scene.collision_table[b * physics_group_count + a] = collide;
}

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace zarel::bench
