// Roads with terrain, stamps and railings, built and given their collision,
// against plain work of the same size. 200 roads of 60 to 240 m, each with
// 8 terrain quads on both sides, a stamp on each side and a railing of the
// twelve parts on both sides.
//
// Builds: the visual step with its mesh job (terrain cells and stamps, the
// terrain mesh, the railings) against plain loops filling vertex and index
// arrays of exactly the sizes each segment's pieces and collision records
// came to. Collision: each built segment's collision step (its shapes made
// and dropped again) against creating the same triangle meshes directly in
// ODE (a hash space, trimesh data and geoms) and destroying them. Each side
// runs in every iteration; the builds and their fills road by road in this
// thread's processor seconds (the build ratio is the median over rounds);
// the counters give the ratios of the engine's time to the plain side's.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/railing_parts.h"
#include "gamesup/world/road_defs.h"
#include "map_bench_ctrl.h"
#include "model/model_desc.h"
#include "model_bench_world.h"
#include "segment_plain_fill.h"

namespace zarel {
namespace {

using bench::seconds_since;

constexpr uint32_t road_count = 200;

// The railing: each of the twelve parts a quad strip of 8 vertices from
// z = 0 to its set's length.
std::vector<bench::model_bench_world_t::file_t> railing_files()
{
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = {"default"};
    desc.variants = {"default"};
    desc.material_paths = {{"/material/rail.mat"}};
    desc.parts.resize(12);
    model_geom_source_t geom;
    geom.radius = 20;
    const char* const* sets[4] = {railing_visual_5m, railing_visual_15m, railing_collision_5m, railing_collision_15m};
    for (uint32_t p = 0; p < 12; ++p) {
        const float length = (p / 3) % 2 == 0 ? 5.0f : 15.0f;
        geom.parts.push_back({sets[p / 3][p % 3], p, 1, 0, 0});
        model_geom_source_t::piece_t piece;
        for (uint32_t k = 0; k < 4; ++k)
            for (float y : {0.5f, 0.8f}) {
                const float z = length * float(k) / 3.0f;
                piece.positions.insert(piece.positions.end(), {0.0f, y, z});
                piece.normals.insert(piece.normals.end(), {-1.0f, 0.0f, 0.0f});
                piece.texcoords.insert(piece.texcoords.end(), {z / 5.0f, y});
                piece.colors.push_back(0xFFFFFFFFu);
            }
        for (uint16_t k = 0; k < 3; ++k) {
            const uint16_t b = uint16_t(2 * k);
            for (uint16_t index : {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                   uint16_t(b + 3)})
                piece.indices.push_back(index);
        }
        geom.pieces.push_back(piece);
    }
    std::vector<uint8_t> desc_bytes, geom_bytes;
    std::string error;
    write_model_desc(desc, desc_bytes, error);
    write_model_geom(geom, geom_bytes, error);
    return {{"/rail.zmd", desc_bytes}, {"/rail.zmg", geom_bytes}};
}

template <typename T>
T* append_unit(owner_array_t<T>& list)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    const uint32_t n = list.count();
    list.set_count(n + 1);
    list[n].adopt(made);
    return list.at(n);
}

struct terrain_bench_map_t {
    bench::quiet_t quiet;
    bench::model_bench_world_t world{railing_files()};
    owner_ptr_t<bench_ctrl_u> controller;
    std::vector<core_road_item_u*> roads;

    terrain_bench_map_t()
    {
        register_gamesup_unit_types(1);
        module_register_unit_types(registration_step_t{1}, &bench_ctrl_u::descriptor);
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        controller->physics_server = create_ode_physics_server();
        controller->physics_scene = controller->physics_server->create_scene(1.0f);
        owner_ptr_ret_t<core_resource_server_u> server_made = create_default_unit<core_resource_server_u>();
        controller->resource_server.adopt(server_made);
        core_resource_server_u& server = *controller->resource_server.get();
        owner_ptr_ret_t<road_def_u> definition = create_default_unit<road_def_u>();
        server.road.adopt(definition);
        road_look_u* look = append_unit(server.road->road_look);
        look->road_size_left = look->road_size_right = 4.5f;
        owner_ptr_ret_t<terrain_materials_u> materials = create_default_unit<terrain_materials_u>();
        server.terrain_materials.adopt(materials);
        server.terrain_materials->material.set_count(4);  // the fallback, then materials 0 to 2
        terrain_profile_u* profile = append_unit(server.terrain_profiles);
        profile->height.set_count(8);
        profile->step.set_count(8);
        for (uint32_t i = 0; i < 8; ++i) {
            profile->height[i] = 0.5f * float(i);
            profile->step[i] = 2.0f + float(i % 3);
        }
        // A 4 x 3 stamp: full in its middle column, border cells round it.
        stamp_data_u* stamp = append_unit(server.stamps);
        stamp->size_a = 4;
        stamp->size_b = 3;
        stamp->values.set_count(12);
        const uint32_t masks[12] = {8, 12, 4, 1, 15, 15, 15, 15, 2, 3, 1, 5};
        for (uint32_t i = 0; i < 12; ++i)
            stamp->values[i] = masks[i];
        railing_model_u* railing = append_unit(server.railings);
        railing->model_desc.assign(load_model_desc("/rail.zmd"));
        railing->use_perlin = true;

        for (uint32_t i = 0; i < road_count; ++i) {
            const float length = 60.0f + float((i * 37) % 181);
            const float x = float(i % 20) * 200.0f;
            const float z = float(i / 20) * -400.0f;
            const int32_t from[3] = {metres_to_fixed(x), 0, metres_to_fixed(z)};
            const int32_t to[3] = {metres_to_fixed(x + 10.0f), 0, metres_to_fixed(z - length)};
            node_item_u* start = controller->append_node(from);
            node_item_u* end = controller->append_node(to);
            owner_ptr_ret_t<core_road_item_u> road_made = create_default_unit<core_road_item_u>();
            core_road_item_u* road = controller->append_item(road_made);
            road->attach_nodes(start, end);
            start->direction = {0.0f, 0.0f, -1.0f};
            end->direction = {0.2f, 0.0f, -0.98f};
            road->look.assign(look);
            road->length = length;
            for (road_side_t* side : {&road->right, &road->left}) {
                side->quad_count = 8;
                side->terrain_profile.assign(profile);
                side->railing.assign(railing);
                side->railing_offset = 600;
            }
            road->left.terrain_shader = 1;
            for (int16_t column : {3, -4}) {
                owner_ptr_ret_t<stamp_item_u> stamp_made = create_default_unit<stamp_item_u>();
                stamp_made.get()->material = 2;
                stamp_made.get()->column = column;
                stamp_made.get()->row = 3;
                stamp_made.get()->stamp.assign(stamp);
                const uint32_t n = road->stamps.count();
                road->stamps.set_count(n + 1);
                road->stamps[n].adopt(stamp_made);
            }
            roads.push_back(road);
        }
    }
    ~terrain_bench_map_t()
    {
        roads.clear();
        controller.reset();
        run_deferred_unit_destruction();
        register_gamesup_unit_types(2);
    }
};

// The visual step of one road with its mesh job; answers the sizes of what
// it made.
void build_visual(segment_t& segment, core_road_item_u* road, uint32_t& vertices, uint32_t& indices)
{
    segment.reset();
    segment.owner.assign(road);
    while (!(segment.flags & SEGF_visual_done)) {
        segment.wait_for_job();
        if (!segment.build_visual(road))
            return;
    }
    vertices = indices = 0;
    for (const segment_data_t& piece : segment.pieces) {
        vertices += piece.vertices.count();
        indices += piece.indices.count();
    }
    for (const segment_col_data_t& record : segment.collision_pieces) {
        vertices += record.vertices.count();
        indices += record.indices.count();
    }
}

void BM_terrain_and_railing_builds_against_plain_fill(benchmark::State& state)
{
    terrain_bench_map_t map;
    bench::build_against_fill_t run(road_count);
    for (auto _ : state)
        run.round(build_visual, map.roads);
    run.segment.reset();
    uint64_t total = 0;
    for (uint32_t count : run.vertex_counts)
        total += count;
    state.counters["vertices_per_road"] = double(total) / road_count;
    state.counters["build_over_fill"] = run.median_ratio();
}
BENCHMARK(BM_terrain_and_railing_builds_against_plain_fill)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The meshes a segment's collision step makes, kept to make them again
// directly in ODE.
struct mesh_copy_t {
    std::vector<vec3_t> vertices;
    std::vector<uint32_t> indices;
};

void make_meshes_in_ode(const std::vector<mesh_copy_t>& meshes)
{
    const dSpaceID space = dHashSpaceCreate(nullptr);
    std::vector<dTriMeshDataID> data;
    data.reserve(meshes.size());
    for (const mesh_copy_t& mesh : meshes) {
        // The engine copies the arrays it is given: so does this side.
        std::vector<vec3_t> vertices = mesh.vertices;
        std::vector<uint32_t> indices = mesh.indices;
        const dTriMeshDataID made = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(made, vertices.data(), sizeof(vec3_t), int(vertices.size()), indices.data(),
                                    int(indices.size()), 3 * sizeof(uint32_t));
        dCreateTriMesh(space, made, nullptr, nullptr, nullptr);
        data.push_back(made);
        benchmark::DoNotOptimize(vertices.data());
    }
    dSpaceDestroy(space);  // destroys its geoms
    for (dTriMeshDataID made : data)
        dGeomTriMeshDataDestroy(made);
}

void BM_segment_collision_against_direct_ode(benchmark::State& state)
{
    terrain_bench_map_t map;
    std::vector<std::unique_ptr<segment_t>> segments;
    std::vector<std::vector<mesh_copy_t>> meshes(road_count);
    uint64_t triangles = 0;
    for (uint32_t i = 0; i < road_count; ++i) {
        segments.push_back(std::make_unique<segment_t>());
        uint32_t vertices = 0, indices = 0;
        build_visual(*segments.back(), map.roads[i], vertices, indices);
        segments.back()->build_collision(map.roads[i]);
        for (const auto& shape : segments.back()->shapes) {
            meshes[i].push_back({shape->owned_vertices, shape->owned_indices});
            triangles += shape->owned_indices.size() / 3;
        }
        segments.back()->shapes.clear();
        segments.back()->flags &= ~SEGF_collision;
    }
    double engine_seconds = 0.0, ode_seconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < road_count; ++i) {
            segment_t& segment = *segments[i];
            segment.build_collision(map.roads[i]);
            benchmark::DoNotOptimize(segment.shapes.data());
            segment.shapes.clear();
            segment.flags &= ~SEGF_collision;
        }
        engine_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < road_count; ++i)
            make_meshes_in_ode(meshes[i]);
        ode_seconds += seconds_since(start);
    }
    segments.clear();
    state.counters["triangles_per_road"] = double(triangles) / road_count;
    state.counters["engine_over_ode"] = engine_seconds / ode_seconds;
}
BENCHMARK(BM_segment_collision_against_direct_ode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
