// Small helpers the road's mesh builders share: writing a vertex, the
// two-vertex strip pattern, and the row walk with its blends.
#pragma once

#include <cstdint>

#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment_data.h"

namespace zarel {

inline void road_put_vertex(segment_vertex_t& vertex, const vec3_t& position, const vec3_t& normal,
                            uint32_t colour, float u, float v)
{
    vertex.position = position;
    vertex.normal = normal;
    vertex.colour = colour;
    vertex.u = u;
    vertex.v = v;
}

// The two triangles of step r of a strip of two vertices a row whose first
// vertex is `base`, written at `out`; answers the next place to write.
inline uint16_t* road_put_strip_quad(uint16_t* out, uint32_t base, uint32_t r)
{
    const uint32_t b = base + 2 * r;
    const uint16_t quad[6] = {uint16_t(b), uint16_t(b + 1), uint16_t(b + 2),
                              uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
    for (uint16_t index : quad)
        *out++ = index;
    return out;
}

// One row of a road as every builder that follows it sees it: the frame,
// the two bases with their heights and the current centre offset.
struct road_row_frame_t {
    uint32_t row = 0;
    road_row_t curve;
    vec3_t right_base{};
    vec3_t left_base{};
    float offset = 0.0f;
    float v = 0.0f;
};

// Walks the rows 0 .. N with the blends of each row taken in turn.
class road_rows_t {
public:
    explicit road_rows_t(const road_build_data_t& data) : section(data.section), steps_(data.steps), walk_(data.steps) {}

    // The frame of the next row (call N + 1 times).
    road_row_frame_t next()
    {
        road_row_frame_t frame;
        frame.row = row_;
        road_advance_cross_section(row_, steps_, section);
        frame.curve = road_row_at(section, walk_.t(row_));
        walk_.next();
        frame.right_base = frame.curve.point + vec3_t{0.0f, section.height_right, 0.0f};
        frame.left_base = frame.curve.point + vec3_t{0.0f, section.height_left, 0.0f};
        frame.offset = section.offset;
        frame.v = section.v_per_row * float(row_);
        ++row_;
        return frame;
    }

    road_cross_section_t section;

private:
    uint32_t steps_;
    road_row_walk_t walk_;
    uint32_t row_ = 0;
};

}  // namespace zarel
