// The floor the segment build benchmarks measure against: vertex and index
// arrays of given sizes filled with plain values, and the round that times
// the builds against the fill.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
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

// Each round builds every road into the segment, keeping its counts, then
// fills plain arrays of the same counts; the seconds of each side add up.
struct build_against_fill_t {
    std::vector<uint32_t> vertex_counts;
    std::vector<uint32_t> index_counts;
    double build_seconds = 0.0;
    double fill_seconds = 0.0;
    segment_t segment;
    std::vector<segment_vertex_t> vertices;
    std::vector<uint16_t> indices;

    explicit build_against_fill_t(uint32_t road_count) : vertex_counts(road_count), index_counts(road_count) {}

    // build(segment, road, vertex_count, index_count) builds one road.
    template <typename build_t, typename roads_t>
    void round(build_t build, const roads_t& roads)
    {
        const uint32_t road_count = uint32_t(vertex_counts.size());
        auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < road_count; ++i) {
            build(segment, roads[i], vertex_counts[i], index_counts[i]);
            benchmark::DoNotOptimize(segment.pieces[0].vertices[0].u);
        }
        build_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < road_count; ++i) {
            fill_plain(vertices, indices, vertex_counts[i], index_counts[i]);
            benchmark::DoNotOptimize(vertices.data());
            benchmark::DoNotOptimize(indices.data());
        }
        fill_seconds += seconds_since(start);
    }
};

}  // namespace zarel::bench
