// Prefab, model and buildings segment builds against a plain fill of the
// same arrays. One model of a 20 x 20 quad grid a part serves all three: 200
// model items (scaled and turned), 200 rows of four buildings and 200
// four-node prefabs with node terrain are built whole on this thread (the
// visual step with its job run inline). The floor fills, for each item,
// vertex and index arrays of exactly the sizes its segment has with plain
// values. Both sides run in every iteration; the counters give the ratio of
// each kind's build time to its floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/prefab_desc_file.h"
#include "map_bench_ctrl.h"
#include "model_bench_world.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {
namespace {

constexpr uint32_t item_count = 200;
// Quads along each side of a piece: 21 x 21 = 441 vertices and 20 x 20 x 6 = 2400 indices.
constexpr uint32_t grid = 20;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A grid of quads 10 m long along -z, 1 m high steps.
model_geom_source_t::piece_t grid_piece()
{
    model_geom_source_t::piece_t piece;
    // Both loops include the end value, since 20 quads in a row need 21 vertices.
    for (uint32_t z = 0; z <= grid; ++z)
        for (uint32_t x = 0; x <= grid; ++x) {
            piece.positions.insert(piece.positions.end(), {float(x) * 0.5f, float(z % 3), -float(z) * 0.5f});
            piece.normals.insert(piece.normals.end(), {0, 1, 0});
            piece.texcoords.insert(piece.texcoords.end(), {float(x) / grid, float(z) / grid});
            piece.colors.push_back(0xFF806040u);
        }
    for (uint32_t z = 0; z < grid; ++z)
        for (uint32_t x = 0; x < grid; ++x) {
            // a and b are neighbours in one row, c and d the vertices below them in the next. For
            // z = 1, x = 2 they are 23, 24, 44 and 45. The largest index is 440, well inside 16
            // bits.
            const auto a = uint16_t(z * (grid + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + grid + 1),
                       d = uint16_t(c + 1);
            // The two triangles share the edge b-c and wind the same way, so the quad faces one
            // side.
            piece.indices.insert(piece.indices.end(), {a, c, b, b, c, d});
        }
    piece.radius = 8.0f;
    return piece;
}

// Makes the whole file set in memory: the model's description and geometry, the prefab layout, and
// the text units that refer to them by path. The three kinds of definition name the same model
// file, so their builds start from equal geometry.
std::vector<bench::model_bench_world_t::file_t> files()
{
    const std::vector<std::string> parts = {"vis", "ntl", "coll", "base0", "top0", "acc1"};
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = {"default"};
    desc.variants = {"default"};
    desc.material_paths = {{"/material/none.mat"}};
    desc.parts.resize(parts.size());
    for (auto& part : desc.parts)
        part.push_back({"visible", 0, {1}, ""});
    model_geom_source_t geom;
    geom.radius = 10;
    // Each part gets a grid piece of its own, pushed in the same order as the part, so part p goes
    // with piece p. Adding a name to the list above adds another 441 vertices to the model.
    for (uint32_t p = 0; p < parts.size(); ++p) {
        geom.parts.push_back({parts[p], p, 1, 0, 0});
        geom.pieces.push_back(grid_piece());
    }
    std::vector<uint8_t> desc_bytes, geom_bytes;
    std::string error;
    write_model_desc(desc, desc_bytes, error);
    write_model_geom(geom, geom_bytes, error);
    prefab_file::contents_t layout;
    layout.nodes.resize(4);
    for (uint32_t i = 0; i < 4; ++i) {
        // Quarter turns put the nodes on a circle of 10 m radius: node 0 at (0, 0, 10), node 1 at
        // (10, 0, 0), and so on. Dividing the position by 10 gives a unit direction pointing
        // outwards.
        const float angle = 1.5707964f * float(i);
        const float at[3] = {10 * std::sin(angle), 0, 10 * std::cos(angle)};
        for (int a = 0; a < 3; ++a) {
            layout.nodes[i].position[a] = at[a];
            layout.nodes[i].direction[a] = at[a] / 10;
        }
        layout.nodes[i].terrain_points = 8;
        for (uint32_t p = 0; p < 8; ++p) {
            prefab_file::edge_t edge;
            // Eight points 1 m apart, moved 1 m outwards from the node. For node 0 x runs from -4
            // to 3 at z = 11. The points are appended node by node, so node 2's are entries 16 to
            // 23.
            edge.position[0] = at[0] + float(p) - 4.0f + at[0] / 10;
            edge.position[2] = at[2] + at[2] / 10;
            layout.edges.push_back(edge);
        }
    }
    const std::vector<uint8_t> layout_bytes = prefab_file::write(layout);
    const auto text = [](const std::string& units) {
        const std::string whole = "KulNunit {\n" + units + "}\n";
        return std::vector<uint8_t>(whole.begin(), whole.end());
    };
    // These paths must agree with those written inside the definitions and with those the map's
    // constructor loads; a rename has to be made in each place.
    return {{"/model/block.zmd", desc_bytes},
            {"/model/block.zmg", geom_bytes},
            {"/prefab/block.ppd", layout_bytes},
            {"/def/model.kul", text("model_def : model.block {\n model_desc: \"/model/block.zmd\"\n}\n")},
            {"/def/bmodel.kul",
             text("building_model : bld_model.block {\n model_desc: \"/model/block.zmd\"\n width: 10\n}\n")},
            {"/def/bscheme.kul", text("building_scheme : bld_scheme.block {\n models[]: bld_model.block\n}\n")},
            {"/def/prefab.kul", text("prefab_model : prefab.block {\n model_desc: \"/model/block.zmd\"\n"
                                     " prefab_desc: \"/prefab/block.ppd\"\n}\n")},
            {"/def/profile.kul",
             text("terrain_profile : terrain.hill {\n height[]: 1\n height[]: 2\n step[]: 4\n step[]: 6\n}\n")}};
}

// Members are constructed in the order written and destroyed in reverse, so the world with its
// files exists before the constructor body loads from it and outlives the controller.
struct item_bench_map_t {
    bench::quiet_t quiet;
    bench::model_bench_world_t world{files()};
    owner_ptr_t<bench_ctrl_u> controller;
    // Plain pointers to items that were handed to the controller; they are of use only while it
    // lives.
    std::vector<kdop_item_u*> models, rows, prefabs;

    item_bench_map_t()
    {
        register_gamesup_unit_types(1);
        register_unit_type(get_default_unit_system()->bank(), &bench_ctrl_u::descriptor);
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        owner_ptr_ret_t<core_resource_server_u> server = create_default_unit<core_resource_server_u>();
        controller->resource_server.adopt(server);
        core_resource_server_u& defs = *controller->resource_server.get();
        load_filtered_unit_array("/def/model.kul", defs.model_defs);
        load_filtered_unit_array("/def/bmodel.kul", defs.building_models);
        load_filtered_unit_array("/def/bscheme.kul", defs.building_schemes);
        load_filtered_unit_array("/def/prefab.kul", defs.prefab_models);
        load_filtered_unit_array("/def/profile.kul", defs.terrain_profiles);
        // One template slot for each look, counted from the loaded model, which here has the
        // single look "default".
        for (uint32_t i = 0; i < defs.model_defs.count(); ++i)
            defs.model_defs.at(i)->templates.set_count(defs.model_defs.at(i)->model_desc->get_look_count());
        for (uint32_t i = 0; i < defs.prefab_models.count(); ++i)
            defs.prefab_models.at(i)->templates.set_count(defs.prefab_models.at(i)->model_desc->get_look_count());
        for (uint32_t i = 0; i < item_count; ++i) {
            // Items of a kind stand 60 m apart, which leaves room for a 40 m row or a 20 m wide
            // prefab. The kinds lie apart too, at z = 0, 200 and 500.
            const float x = float(i) * 60.0f;
            owner_ptr_ret_t<model_item_u> model_made = create_default_unit<model_item_u>();
            model_item_u* model = controller->append_item(model_made);
            model->definition.assign(defs.model_defs.at(0));
            model->attach_nodes(node({x, 0, 0}), nullptr);
            // Varies the transform from item to item. Item 5 gets an x scale of 2, a z scale of
            // -1, which mirrors it, and a turn of 35 degrees.
            model->scale = {1.0f + float(i % 3) * 0.5f, 1.0f, i % 2 ? -1.0f : 1.0f};
            model->rotation = {0.0f, float(i * 7 % 360), 0.0f};
            models.push_back(model);

            owner_ptr_ret_t<buildings_item_u> row_made = create_default_unit<buildings_item_u>();
            buildings_item_u* row = controller->append_item(row_made);
            row->scheme.assign(defs.building_schemes.at(0));
            row->attach_nodes(node({x, 0, 200}, {1, 0, 0}), node({x + 40, 0, 200}, {1, 0, 0}));
            row->buildings.assign(4, 0);
            row->variations.assign(4, 0x020000);
            // Set by hand to match the 40 m between the two nodes, which is also four models of
            // width 10.
            row->length = 40.0f;
            row->stretch = 1.0f;
            rows.push_back(row);

            owner_ptr_ret_t<core_prefab_item_u> prefab_made = create_default_unit<core_prefab_item_u>();
            core_prefab_item_u* prefab = controller->append_item(prefab_made);
            prefab->model.assign(defs.prefab_models.at(0));
            const uint8_t* layout = prefab->descriptor_data();
            // A null layout skips the loop and leaves the prefab without nodes.
            for (uint32_t n = 0; layout && n < 4; ++n) {
                const prefab_file::node_t record = prefab_file::node(layout, n);
                // The node takes the layout's x and z offsets from the prefab's origin, so node 1
                // stands at (x + 10, 0, 500).
                prefab->nodes[n].assign(node(vec3_t{x, 0, 500} + vec3_t{record.position[0], 0, record.position[2]}));
                prefab->terrain_flags[n] = 6;
                prefab->terrain_profile[n].assign(defs.terrain_profiles.at(0));
            }
            prefabs.push_back(prefab);
        }
    }
    // Each call appends a new node to the controller, so items do not share nodes. Positions are
    // given in metres and converted to fixed point here.
    node_item_u* node(const vec3_t& at, const vec3_t& direction = {0, 0, -1})
    {
        const int32_t fixed[3] = {metres_to_fixed(at.x), metres_to_fixed(at.y), metres_to_fixed(at.z)};
        node_item_u* made = controller->append_node(fixed);
        made->direction = direction;
        return made;
    }
    // The order matters: the item pointers go first, then the controller that was given the items,
    // then the destruction that was deferred, and only after that the closing type registration
    // call.
    ~item_bench_map_t()
    {
        models.clear();
        rows.clear();
        prefabs.clear();
        controller.reset();
        run_deferred_unit_destruction();
        register_gamesup_unit_types(2);
    }
};

// One item's visual step whole; answers its vertex and index counts.
bool build_item(segment_t& segment, kdop_item_u* item, uint32_t& vertices, uint32_t& indices)
{
    // The one segment serves item after item, so what the last build left is cleared before the
    // new owner is set.
    segment.reset();
    segment.owner.assign(item);
    while (!(segment.flags & SEGF_visual_done)) {
        // The visual build takes several steps, and a job from the step before must have ended
        // before the next one runs.
        segment.wait_for_job();
        if (!segment.build_visual(item))
            return false;
    }
    vertices = indices = 0;
    for (const segment_data_t& piece : segment.pieces) {
        vertices += piece.vertices.count();
        indices += piece.indices.count();
    }
    // An empty result counts as failure too; otherwise the floor would be a fill of nothing and
    // the ratio would mean little.
    return vertices != 0;
}

void fill_plain(std::vector<segment_vertex_t>& vertices, std::vector<uint16_t>& indices, uint32_t vertex_count,
                uint32_t index_count)
{
    // The vectors keep their capacity between items, so once the largest item has been filled the
    // floor is mostly plain writes without allocation.
    vertices.assign(vertex_count, segment_vertex_t{});
    for (uint32_t i = 0; i < vertex_count; ++i) {
        segment_vertex_t& vertex = vertices[i];
        vertex.position = {float(i), 0.0f, float(i) * 0.5f};
        vertex.normal = {0.0f, 1.0f, 0.0f};
        vertex.colour = 0xFF808080u;
        vertex.u = float(i & 1);
        vertex.v = float(i) * 0.25f;
    }
    indices.assign(index_count, 0);
    // Wraps the index into the vertex range: with 441 vertices, index 500 becomes 59. The inner
    // test avoids a remainder by zero when there are no vertices.
    for (uint32_t i = 0; i < index_count; ++i)
        indices[i] = uint16_t(i % (vertex_count ? vertex_count : 1));
}

// Kind 0 models, 1 buildings, 2 prefabs.
void BM_item_segment_builds_against_plain_fill(benchmark::State& state)
{
    // Built anew for each argument and outside the timed loop. All three kinds are made whichever
    // one is measured.
    item_bench_map_t map;
    const std::vector<kdop_item_u*>& items =
        state.range(0) == 0 ? map.models : state.range(0) == 1 ? map.rows : map.prefabs;
    // Written by the build and read by the fill in the same iteration, so the build has to come
    // first.
    std::vector<uint32_t> vertex_counts(items.size()), index_counts(items.size());
    double build_seconds = 0.0, fill_seconds = 0.0;
    // Declared after the map, so that on the early return below it is destroyed before the items
    // it may still point to.
    segment_t segment;
    std::vector<segment_vertex_t> vertices;
    std::vector<uint16_t> indices;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < items.size(); ++i)
            if (!build_item(segment, items[i], vertex_counts[i], index_counts[i])) {
                state.SkipWithError("an item built no geometry");
                return;
            }
        build_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < items.size(); ++i) {
            fill_plain(vertices, indices, vertex_counts[i], index_counts[i]);
            benchmark::DoNotOptimize(vertices.data());
            benchmark::DoNotOptimize(indices.data());
        }
        fill_seconds += seconds_since(start);
    }
    // Lets go of the last item before the map is torn down.
    segment.reset();
    state.counters["vertices_per_item"] = double(vertex_counts[0]);
    // Both sums cover the same iterations, so no division by their number is needed. A value of 3
    // means building took three times as long as the fill.
    state.counters["build_over_fill"] = build_seconds / fill_seconds;
}
// The time printed for each argument covers build and fill together; the comparison is in the
// counter.
BENCHMARK(BM_item_segment_builds_against_plain_fill)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
