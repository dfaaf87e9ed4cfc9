// Segment build jobs against the same work done inline. Each of 10,000
// builds fills the 1,000 vertices of a segment piece: on the jobs' side the
// scripted builder's visual step submits the work as the segment's build
// job to the worker pool and polls it on later calls, with 64 segments in
// flight (the workers side by side) or one (the pool's own cost on each
// build), each reset for its next build once its job is done; on the inline
// side the main thread resets a segment and does the same work 10,000
// times. Both sides run in every iteration, one after the other, and the
// counters give builds per second of each and the ratio of the jobs' wall
// time to the inline time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "../tests/support/fake_segment_builder.h"
#include "gamesup/segment/segment.h"
#include "system/worker_pool.h"

namespace zarel {
namespace {

constexpr uint32_t build_count = 10000;
constexpr uint32_t vertex_count = 1000;

// One build's work: a piece of 1,000 vertices along a ring.
void fill_vertices(segment_t& segment)
{
    segment.pieces.set_count(1);
    segment_data_t& piece = segment.pieces[0];
    piece.vertices.set_count(vertex_count);
    for (uint32_t i = 0; i < vertex_count; ++i) {
        const float t = float(i) * (1.0f / float(vertex_count));
        const float c = std::cos(t * 6.2831853f);
        const float s = std::sin(t * 6.2831853f);
        segment_vertex_t& vertex = piece.vertices[i];
        vertex.position = {c * 10.0f, t * 2.0f, s * 10.0f};
        vertex.normal = {c, 0.0f, s};
        vertex.colour = 0xFF000000u | i;
        vertex.u = t;
        vertex.v = t * 3.0f;
    }
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 10,000 builds through the worker pool, as many segments at a time as
// there are in the list.
void build_with_jobs(std::vector<std::unique_ptr<segment_t>>& segments)
{
    uint32_t started = 0;
    uint32_t finished = 0;
    for (auto& segment : segments) {
        segment->reset();
        segment->build_visual(nullptr);
        ++started;
    }
    while (finished < build_count) {
        for (auto& segment : segments) {
            if (!(segment->flags & SEGF_visual_done)) {
                if (segment->job)
                    segment->build_visual(nullptr);
                continue;
            }
            benchmark::DoNotOptimize(segment->pieces[0].vertices[vertex_count - 1].u);
            ++finished;
            segment->reset();
            if (started < build_count) {
                segment->build_visual(nullptr);
                ++started;
            }
        }
    }
}

void build_inline(segment_t& segment)
{
    for (uint32_t i = 0; i < build_count; ++i) {
        segment.reset();
        fill_vertices(segment);
        benchmark::DoNotOptimize(segment.pieces[0].vertices[vertex_count - 1].u);
    }
}

void BM_segment_build_jobs_against_inline(benchmark::State& state)
{
    worker_threads_start();
    {
        test::fake_segment_builder_t builder;
        builder.job_work = [](test::fake_segment_builder_t::scripted_job_t& job) { fill_vertices(job.segment); };
        std::vector<std::unique_ptr<segment_t>> segments;
        for (int64_t i = 0; i < state.range(0); ++i)
            segments.push_back(std::make_unique<segment_t>());
        segment_t alone;
        double jobs_seconds = 0.0;
        double inline_seconds = 0.0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            build_with_jobs(segments);
            jobs_seconds += seconds_since(start);
            start = std::chrono::steady_clock::now();
            build_inline(alone);
            inline_seconds += seconds_since(start);
        }
        const double builds = double(build_count) * double(state.iterations());
        state.counters["workers"] = double(worker_count());
        state.counters["jobs_per_s"] = builds / jobs_seconds;
        state.counters["inline_per_s"] = builds / inline_seconds;
        state.counters["jobs_over_inline"] = jobs_seconds / inline_seconds;
    }
    worker_threads_stop();
}
BENCHMARK(BM_segment_build_jobs_against_inline)->Arg(64)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
