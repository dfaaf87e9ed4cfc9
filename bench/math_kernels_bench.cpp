// The plain matrix kernels beside straightforward inline loops, so a later
// processor-specific version can be read against both.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "zlcore/math/math_kernels.h"

namespace {

using zarel::mat4_t;
using zarel::math_kernels;
using zarel::vec3_t;

// Takes the generator by reference, so a second call goes on in the sequence and gives a different
// matrix.
mat4_t random_matrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    mat4_t m;
    for (float& e : m.m)
        e = dist(rng);
    return m;
}

void bm_mat4_multiply(benchmark::State& state)
{
    // The same seed as in bm_reference_multiply_inline, and a drawn before b, so both sides
    // multiply the same matrices.
    std::mt19937 rng(1);
    mat4_t a = random_matrix(rng), b = random_matrix(rng), out;
    for (auto _ : state) {
        math_kernels.mat4_multiply(&out, &a, &b);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_mat4_multiply);

void bm_reference_multiply_inline(benchmark::State& state)
{
    std::mt19937 rng(1);
    mat4_t a = random_matrix(rng), b = random_matrix(rng), out;
    for (auto _ : state) {
        // Tells the compiler that a may have changed; otherwise it could compute the product once
        // and move it out of the loop.
        benchmark::DoNotOptimize(a);
        // Row r of b times column c of a, so out is b * a: out.m[6] is b.m[4] * a.m[2] + b.m[5] *
        // a.m[6] + b.m[6] * a.m[10] + b.m[7] * a.m[14]. For points transformed as in the loop
        // further down, a acts first and then b.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out.m[4 * r + c] = b.m[4 * r] * a.m[c] + b.m[4 * r + 1] * a.m[4 + c] + b.m[4 * r + 2] * a.m[8 + c] +
                                   b.m[4 * r + 3] * a.m[12 + c];
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_reference_multiply_inline);

// The fixed seed gives each caller the same points, and the braces fix the order of the draws as
// x, y, z.
std::vector<vec3_t> random_points(size_t count)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    std::vector<vec3_t> points(count);
    for (vec3_t& p : points)
        p = {dist(rng), dist(rng), dist(rng)};
    return points;
}

void bm_mat4_transform_points(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    std::mt19937 rng(3);
    mat4_t m = random_matrix(rng);
    std::vector<vec3_t> in = random_points(count), out(count);
    for (auto _ : state) {
        // Both strides are one vec3_t, so the points lie packed as in the reference loop.
        math_kernels.mat4_transform_points(out.data(), in.data(), &m, count, sizeof(vec3_t), sizeof(vec3_t));
        benchmark::ClobberMemory();
    }
    // Counts points, not calls, so the rate is in points a second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(bm_mat4_transform_points)->Arg(1024);

void bm_reference_transform_points_inline(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    std::mt19937 rng(3);
    mat4_t m = random_matrix(rng);
    std::vector<vec3_t> in = random_points(count), out(count);
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            const vec3_t& p = in[i];
            // The fourth value of each row is the offset: the point (0, 0, 0) becomes (m.m[3],
            // m.m[7], m.m[11]). The last row, m.m[12] to m.m[15], is not used.
            out[i] = {m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
                      m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
                      m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(bm_reference_transform_points_inline)->Arg(1024);

// Uses the seeds and the count of the two benchmarks above, so its rate can be read against
// theirs.
void bm_mat4_transform_points_projective(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    std::mt19937 rng(3);
    mat4_t m = random_matrix(rng);
    std::vector<vec3_t> in = random_points(count), out(count);
    for (auto _ : state) {
        math_kernels.mat4_transform_points_projective(out.data(), in.data(), &m, count, sizeof(vec3_t),
                                                      sizeof(vec3_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(bm_mat4_transform_points_projective)->Arg(1024);

void bm_mat4_inverse(benchmark::State& state)
{
    std::mt19937 rng(4);
    mat4_t m = random_matrix(rng), out;
    for (auto _ : state) {
        // The result is kept alive but not tested; out is covered by the clobber below.
        benchmark::DoNotOptimize(math_kernels.mat4_inverse(&out, &m));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_mat4_inverse);

}  // namespace
