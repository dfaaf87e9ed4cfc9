// The plain and SSE versions of the matrix products and of the block copy
// side by side, so that the speed-up reads from one run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "zlcore/math/math_kernels.h"
#include "zlcore/math/math_kernels_sse.h"

#if defined(__SSE__)

namespace {

using zarel::mat4_t;

// Entries are drawn from -2 up to 2. Every benchmark seeds its own generator with a constant, so
// the plain and SSE runs of a pair multiply identical matrices.
mat4_t random_matrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    mat4_t m;
    for (float& e : m.m)
        e = dist(rng);
    return m;
}

// A chain of products over a batch of matrices, as a hierarchy walk does:
// each result feeds the next product, in place in b.
template <bool Sse>
void bm_sse_mat4_multiply_chain(benchmark::State& state)
{
    // The plain run measures whatever kernels init installs. The SSE run then selects others into
    // the same table, so both sides pay the same indirect call.
    zarel::math_kernels_init();
    if (Sse)
        zarel::math_kernels_select(0x02 | 0x40);
    std::mt19937 rng(1);
    std::vector<mat4_t> matrices(256);
    for (mat4_t& m : matrices)
        m = random_matrix(rng);
    for (auto _ : state) {
        mat4_t acc = matrices[0];
        // Starts at 1 because acc already holds matrix 0. The output is also the first operand, so
        // a kernel must not overwrite inputs it still has to read.
        for (size_t i = 1; i < matrices.size(); ++i)
            zarel::math_kernels.mat4_multiply(&acc, &matrices[i], &acc);
        benchmark::DoNotOptimize(acc);
    }
    // 256 matrices make 255 products an iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(matrices.size() - 1));
    // The kernel table is shared by the whole program, so the selection is undone before the next
    // benchmark runs.
    zarel::math_kernels_init();
}

// Independent products into an output array (transform of many instances).
template <bool Sse>
void bm_sse_mat4_multiply_batch(benchmark::State& state)
{
    zarel::math_kernels_init();
    if (Sse)
        zarel::math_kernels_select(0x02 | 0x40);
    std::mt19937 rng(2);
    std::vector<mat4_t> a(256), out(256);
    for (mat4_t& m : a)
        m = random_matrix(rng);
    // Drawn after the 256 matrices from the same generator, so it too is equal in both runs.
    const mat4_t view = random_matrix(rng);
    for (auto _ : state) {
        for (size_t i = 0; i < a.size(); ++i)
            zarel::math_kernels.mat4_multiply(&out[i], &a[i], &view);
        benchmark::DoNotOptimize(out.data());
        // Makes the stores into out count as observed, so that the compiler cannot drop them.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(a.size()));
    zarel::math_kernels_init();
}

BENCHMARK(bm_sse_mat4_multiply_chain<false>)->Name("sse/mat4_multiply_chain/plain");
BENCHMARK(bm_sse_mat4_multiply_chain<true>)->Name("sse/mat4_multiply_chain/sse");
BENCHMARK(bm_sse_mat4_multiply_batch<false>)->Name("sse/mat4_multiply_batch/plain");
BENCHMARK(bm_sse_mat4_multiply_batch<true>)->Name("sse/mat4_multiply_batch/sse");

void copy_bytes(benchmark::State& state, zarel::mem_copy_fn copy)
{
    const size_t size = size_t(state.range(0));
    // The 64 spare bytes leave room for the shifted destination: a 256-byte copy writes bytes 1 to
    // 256 of 320.
    std::vector<unsigned char> source(size + 64, 0x5A), target(size + 64);
    for (auto _ : state) {
        // The target starts one byte in, at an odd address, so no routine gets an aligned
        // destination.
        copy(target.data() + 1, source.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

void bm_sse_mem_copy_plain(benchmark::State& state)
{
    // Init runs first so that mem_copy is the default routine. The three variants below name their
    // routine directly.
    zarel::math_kernels_init();
    copy_bytes(state, zarel::mem_copy);
}
void bm_sse_mem_copy_mmx(benchmark::State& state) { copy_bytes(state, zarel::mem_copy_mmx); }
void bm_sse_mem_copy_mmx_ext(benchmark::State& state) { copy_bytes(state, zarel::mem_copy_mmx_ext); }
void bm_sse_mem_copy_sse(benchmark::State& state) { copy_bytes(state, zarel::mem_copy_sse); }

BENCHMARK(bm_sse_mem_copy_plain)->Name("sse/mem_copy/plain")->Arg(256)->Arg(16 << 10)->Arg(4 << 20);
BENCHMARK(bm_sse_mem_copy_mmx)->Name("sse/mem_copy/mmx")->Arg(256)->Arg(16 << 10)->Arg(4 << 20);
BENCHMARK(bm_sse_mem_copy_mmx_ext)->Name("sse/mem_copy/mmx_ext")->Arg(256)->Arg(16 << 10)->Arg(4 << 20);
BENCHMARK(bm_sse_mem_copy_sse)->Name("sse/mem_copy/sse")->Arg(256)->Arg(16 << 10)->Arg(4 << 20);

}  // namespace

#endif
