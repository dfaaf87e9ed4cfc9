// Shadow decals projected onto a heap of 50,000 map triangles (25 ground
// patches of 2 m quads spread over a square kilometre, a few metres of
// relief): 1,000 cast boxes of shadow size (half sizes 2 to 10 m, any
// heading) through the heap's tree, beside the plain way of clipping every
// triangle against every box. Both must make the same decal geometry. The
// counters give the time of each side and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "gamesup/segment/projected_decal_builder.h"
#include "gamesup/segment/triangle_heap.h"
#include "zlcore/math/mt_random.h"

namespace zarel {
namespace {

constexpr uint32_t patch_count = 25;
constexpr uint32_t quads_x = 40;
constexpr uint32_t quads_z = 25;  // 2,000 triangles a patch
constexpr float quad_size = 2.0f;
constexpr float area = 1000.0f;
constexpr uint32_t box_count = 1000;

float uniform(mt_random_t& random, float lo, float hi)
{
    return lo + (hi - lo) * float(mt_random_t::next(random) >> 8) * (1.0f / 16777216.0f);
}

struct patch_t {
    std::vector<vec3_t> positions;
    std::vector<uint16_t> indices;
};

struct scene_t {
    std::vector<patch_t> patches;
    std::vector<decal_projection_t> boxes;

    scene_t()
    {
        mt_random_t random;
        mt_random_t::seed(random, 71);
        patches.resize(patch_count);
        for (patch_t& patch : patches) {
            const vec3_t corner{uniform(random, 0, area - quads_x * quad_size), 0.0f,
                                uniform(random, 0, area - quads_z * quad_size)};
            for (uint32_t z = 0; z <= quads_z; ++z)
                for (uint32_t x = 0; x <= quads_x; ++x)
                    patch.positions.push_back(corner + vec3_t{float(x) * quad_size, uniform(random, 0.0f, 3.0f),
                                                              float(z) * quad_size});
            for (uint32_t z = 0; z < quads_z; ++z)
                for (uint32_t x = 0; x < quads_x; ++x) {
                    const auto a = uint16_t(z * (quads_x + 1) + x);
                    const auto b = uint16_t(a + 1);
                    const auto c = uint16_t(a + quads_x + 1);
                    const auto d = uint16_t(c + 1);
                    patch.indices.insert(patch.indices.end(), {a, c, b, b, c, d});
                }
        }
        // Half the boxes over a patch, so that most project something.
        for (uint32_t i = 0; i < box_count; ++i) {
            decal_projection_t box;
            box.mode = DECAL_cast;
            const float half = uniform(random, 2.0f, 10.0f);
            box.half_size = {half, half, half};
            box.rotation = quat_from_euler_degrees({uniform(random, 0.0f, 360.0f), 0.0f, 0.0f});
            const patch_t& under = patches[i % patch_count];
            const vec3_t at = i % 2 ? under.positions[uint32_t(uniform(random, 0.0f, float(under.positions.size() - 1)))]
                                    : vec3_t{uniform(random, 0, area), 1.5f, uniform(random, 0, area)};
            box.centre = at;
            boxes.push_back(box);
        }
    }
};

// Through the tree: the builder's own walk.
size_t project_through_heap(triangle_heap_t& heap, const scene_t& scene)
{
    size_t vertices = 0;
    for (const decal_projection_t& box : scene.boxes) {
        projected_decal_builder_t builder;
        builder.init();
        builder.setup(box);
        decal_mesh_t mesh;
        builder.build(heap, mesh);
        vertices += mesh.vertices.size();
    }
    return vertices;
}

// The plain way: every triangle clipped against every box.
size_t project_every_triangle(const scene_t& scene)
{
    size_t vertices = 0;
    vec3_t corners[3];
    for (const decal_projection_t& box : scene.boxes) {
        projected_decal_builder_t builder;
        builder.init();
        builder.setup(box);
        decal_mesh_t mesh;
        // The texture mapping build() would compute first.
        triangle_heap_t none;
        builder.build(none, mesh);
        for (const patch_t& patch : scene.patches)
            for (size_t t = 0; t < patch.indices.size(); t += 3) {
                for (uint32_t k = 0; k < 3; ++k)
                    corners[k] = patch.positions[patch.indices[t + k]];
                builder(corners, mesh);
            }
        vertices += mesh.vertices.size();
    }
    return vertices;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_projected_decals_against_every_triangle(benchmark::State& state)
{
    const scene_t scene;
    triangle_heap_t heap;
    for (const patch_t& patch : scene.patches)
        heap.add_subheap({patch.positions.data(), uint32_t(patch.positions.size())},
                         {patch.indices.data(), uint32_t(patch.indices.size())});
    heap.build_tree();
    double tree_seconds = 0.0;
    double plain_seconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const size_t through_heap = project_through_heap(heap, scene);
        tree_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        const size_t plain = project_every_triangle(scene);
        plain_seconds += seconds_since(start);
        if (through_heap != plain) {
            state.SkipWithError("the tree and the plain clipping disagree");
            return;
        }
        state.counters["decal_vertices"] = double(plain);
    }
    const double n = double(state.iterations());
    state.counters["tree_ms"] = tree_seconds * 1e3 / n;
    state.counters["every_triangle_ms"] = plain_seconds * 1e3 / n;
    state.counters["every_triangle_over_tree"] = plain_seconds / tree_seconds;
}
BENCHMARK(BM_projected_decals_against_every_triangle)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace zarel
