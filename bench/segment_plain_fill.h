// The floor the segment build benchmarks measure against: vertex and index
// arrays of given sizes filled with plain values, and the round that times
// the builds against the fill.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench_clock.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_data.h"

namespace zarel::bench {

inline void fill_plain(std::vector<segment_vertex_t>& vertices, std::vector<uint16_t>& indices,
                       uint32_t vertex_count, uint32_t index_count)
{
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
    for (uint32_t i = 0; i < index_count; ++i)
        indices[i] = uint16_t(i % (vertex_count ? vertex_count : 1));
}

// Each round builds every road into the segment, keeping its counts, and
// fills plain arrays of the same counts, road by road, the build and the fill
// side by side (which goes first alternates by round), so that both see the
// same state of the machine. Both are timed in this thread's processor
// seconds; every round gives its ratio, and the median of those is the
// figure to read.
struct build_against_fill_t {
    std::vector<uint32_t> vertex_counts;
    std::vector<uint32_t> index_counts;
    double build_seconds = 0.0;
    double fill_seconds = 0.0;
    std::vector<double> round_ratios;
    segment_t segment;
    std::vector<segment_vertex_t> vertices;
    std::vector<uint16_t> indices;

    explicit build_against_fill_t(uint32_t road_count) : vertex_counts(road_count), index_counts(road_count) {}

    // build(segment, road, vertex_count, index_count) builds one road.
    template <typename build_t, typename roads_t>
    void round(build_t build, const roads_t& roads)
    {
        const uint32_t road_count = uint32_t(vertex_counts.size());
        // The first round builds first: its builds give the fills' counts.
        const bool fill_first = round_ratios.size() % 2 == 1;
        double built = 0.0;
        double filled = 0.0;
        for (uint32_t i = 0; i < road_count; ++i) {
            if (fill_first)
                filled += fill(i);
            double start = thread_seconds();
            build(segment, roads[i], vertex_counts[i], index_counts[i]);
            benchmark::DoNotOptimize(segment.pieces[0].vertices[0].u);
            built += thread_seconds() - start;
            if (!fill_first)
                filled += fill(i);
        }
        build_seconds += built;
        fill_seconds += filled;
        round_ratios.push_back(filled > 0.0 ? built / filled : 0.0);
    }

    double median_ratio() const
    {
        if (round_ratios.empty())
            return 0.0;
        std::vector<double> sorted = round_ratios;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        return sorted[sorted.size() / 2];
    }

private:
    // The plain fill of road i's counts, which the build of the first round
    // gave; its seconds.
    double fill(uint32_t i)
    {
        const double start = thread_seconds();
        fill_plain(vertices, indices, vertex_counts[i], index_counts[i]);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        return thread_seconds() - start;
    }
};

}  // namespace zarel::bench
