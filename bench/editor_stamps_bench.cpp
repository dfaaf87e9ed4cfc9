// The stamp brush's cell search over the terrain grids of 1,000 and 2,000
// roads (8 quads a side, 20 rows), with the pointer under none of them, so
// every cell of every road is tried: the search should be linear in the
// roads (ratio about 2). The reference does the same even-odd tests on a
// flat array of the cells' corners, with no grid arithmetic.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gamesup/management/editor/stamp_cells.h"

namespace zarel {
namespace {

constexpr uint32_t bench_rows = 20;
constexpr uint32_t bench_quads = 8;

// Road r lies along z at x = 40 r, its right side towards +x.
std::vector<stamp_grid_t> make_grids(uint32_t roads)
{
    std::vector<stamp_grid_t> grids(roads);
    for (uint32_t r = 0; r < roads; ++r) {
        stamp_grid_t& g = grids[r];
        g.rows = bench_rows;
        g.right_quads = g.left_quads = bench_quads;
        const float x = 40.0f * float(r);
        for (uint32_t m = 0; m <= bench_rows; ++m)
            for (uint32_t o = 0; o <= bench_quads; ++o)
                g.vertices.push_back({x + float(o), 0.0f, float(m)});
        for (uint32_t m = 0; m <= bench_rows; ++m)
            for (uint32_t o = 0; o <= bench_quads; ++o)
                g.vertices.push_back({x - float(o), 0.0f, float(m)});
    }
    return grids;
}

void bm_find_stamp_cell(benchmark::State& state)
{
    const std::vector<stamp_grid_t> grids = make_grids(uint32_t(state.range(0)));
    std::vector<vec3_t> corners;
    for (auto _ : state) {
        int found = 0;
        for (const stamp_grid_t& g : grids) {
            int32_t row = 0, column = 0;
            found += find_stamp_cell_in_grid(g, 20.0f, -5.0f, row, column, corners);
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(bm_find_stamp_cell)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void bm_reference_find_stamp_cell(benchmark::State& state)
{
    const std::vector<stamp_grid_t> grids = make_grids(uint32_t(state.range(0)));
    // Every cell's four corners in test order, laid out once.
    std::vector<vec3_t> quads;
    for (const stamp_grid_t& g : grids)
        for (bool left : {false, true})
            for (uint32_t m = 0; m < g.rows; ++m)
                for (uint32_t o = 0; o < bench_quads; ++o) {
                    vec3_t q[4];
                    g.cell_corners(left, m, o, q);
                    quads.insert(quads.end(), q, q + 4);
                }
    for (auto _ : state) {
        int found = 0;
        for (size_t i = 0; i + 4 <= quads.size(); i += 4)
            found += point_in_quad(&quads[i], 20.0f, -5.0f);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(bm_reference_find_stamp_cell)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
