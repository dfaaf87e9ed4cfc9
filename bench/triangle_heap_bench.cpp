// The triangle heap a segment's shadows are projected onto, beside a plain
// scan: 50 subheaps of 2,000 triangles each (ground patches of 2 m quads
// spread over a square kilometre, a few metres of relief), then 10,000 box
// queries of shadow size (4 to 20 m). Both sides find the triangles whose
// 10-DOP overlaps the box, the heap through its trees, the scan by testing
// every triangle; they must agree. Every iteration builds the heap, runs the
// queries through it and runs them by scanning, one after the other, and the
// counters give the time of each and the ratios the goals name.
//
// Also the one-off build of both noise tables a controller's start makes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "gamesup/segment/triangle_heap.h"
#include "gamesup/segment/value_noise.h"
#include "zlcore/math/mt_random.h"

namespace zarel {
namespace {

constexpr uint32_t subheap_count = 50;
constexpr uint32_t quads_x = 40;
constexpr uint32_t quads_z = 25;  // 40 x 25 quads, 2,000 triangles a subheap
constexpr float quad_size = 2.0f;
constexpr float area = 1000.0f;
constexpr uint32_t query_count = 10000;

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
    std::vector<kdop_bounds_t> queries;

    scene_t()
    {
        mt_random_t random;
        mt_random_t::seed(random, 53);
        patches.resize(subheap_count);
        for (patch_t& patch : patches) {
            const vec3_t corner{uniform(random, 0, area - quads_x * quad_size), 0.0f,
                                uniform(random, 0, area - quads_z * quad_size)};
            for (uint32_t z = 0; z <= quads_z; ++z)
                for (uint32_t x = 0; x <= quads_x; ++x)
                    patch.positions.push_back(corner + vec3_t{float(x) * quad_size, uniform(random, 0.0f, 3.0f),
                                                              float(z) * quad_size});
            for (uint32_t z = 0; z < quads_z; ++z) {
                for (uint32_t x = 0; x < quads_x; ++x) {
                    const auto a = uint16_t(z * (quads_x + 1) + x);
                    const auto b = uint16_t(a + 1);
                    const auto c = uint16_t(a + quads_x + 1);
                    const auto d = uint16_t(c + 1);
                    patch.indices.insert(patch.indices.end(), {a, c, b, b, c, d});
                }
            }
        }
        for (uint32_t q = 0; q < query_count; ++q) {
            const float half = uniform(random, 2.0f, 10.0f);
            const vec3_t centre{uniform(random, 0, area), uniform(random, 0.0f, 3.0f), uniform(random, 0, area)};
            queries.push_back(kdop_bounds_t::of_box(centre - vec3_t{half, half, half}, centre + vec3_t{half, half, half}));
        }
    }
};

bool triangle_overlaps(const vec3_t corners[3], const kdop_bounds_t& box)
{
    kdop_bounds_t triangle;
    for (uint32_t k = 0; k < 3; ++k)
        kdop_bounds_t::add_point(triangle, corners[k]);
    return kdop_bounds_t::overlap(triangle, box);
}

void build(triangle_heap_t& heap, const scene_t& scene)
{
    heap.destroy();
    for (const patch_t& patch : scene.patches)
        heap.add_subheap({patch.positions.data(), uint32_t(patch.positions.size())},
                         {patch.indices.data(), uint32_t(patch.indices.size())});
    heap.build_tree();
}

uint64_t query_heap(const triangle_heap_t& heap, const scene_t& scene)
{
    uint64_t found = 0;
    vec3_t corners[3];
    for (const kdop_bounds_t& box : scene.queries) {
        heap.for_each_candidate(box, [&](uint32_t reference) {
            heap.subheaps()[triangle_reference_slot(reference)].corners(triangle_reference_index(reference), corners);
            found += triangle_overlaps(corners, box);
        });
    }
    return found;
}

// The reference: every triangle of every patch against every box.
uint64_t query_by_scan(const scene_t& scene)
{
    uint64_t found = 0;
    vec3_t corners[3];
    for (const kdop_bounds_t& box : scene.queries) {
        for (const patch_t& patch : scene.patches) {
            for (size_t t = 0; t < patch.indices.size(); t += 3) {
                for (uint32_t k = 0; k < 3; ++k)
                    corners[k] = patch.positions[patch.indices[t + k]];
                found += triangle_overlaps(corners, box);
            }
        }
    }
    return found;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_triangle_heap_queries_against_scan(benchmark::State& state)
{
    const scene_t scene;
    triangle_heap_t heap;
    double build_seconds = 0.0;
    double heap_seconds = 0.0;
    double scan_seconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        build(heap, scene);
        build_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        const uint64_t through_heap = query_heap(heap, scene);
        heap_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        const uint64_t by_scan = query_by_scan(scene);
        scan_seconds += seconds_since(start);
        if (through_heap != by_scan) {
            state.SkipWithError("the heap and the scan disagree");
            return;
        }
        state.counters["triangles_found"] = double(by_scan);
    }
    const double n = double(state.iterations());
    state.counters["build_ms"] = build_seconds * 1e3 / n;
    state.counters["heap_queries_ms"] = heap_seconds * 1e3 / n;
    state.counters["scan_queries_ms"] = scan_seconds * 1e3 / n;
    state.counters["scan_over_heap"] = scan_seconds / heap_seconds;
    // The build against the scans of 10 queries.
    state.counters["build_over_10_scans"] = build_seconds / (scan_seconds * 10.0 / query_count);
}
BENCHMARK(BM_triangle_heap_queries_against_scan)->Unit(benchmark::kMillisecond);

void BM_noise_tables_build(benchmark::State& state)
{
    for (auto _ : state) {
        noise_tables_acquire();
        benchmark::DoNotOptimize(noise_table_b()[255 * 256 + 255]);
        noise_tables_release();
    }
}
BENCHMARK(BM_noise_tables_build)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
