// The floor the segment build benchmarks measure against: vertex and index
// arrays of given sizes filled with plain values, and the seconds of a
// stretch of work.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "gamesup/segment/segment_data.h"

namespace zarel::bench {

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

}  // namespace zarel::bench
