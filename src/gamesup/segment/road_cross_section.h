// What every builder that follows a road's curve shares: the curve relative
// to node 0, the widths, texture u values and heights across the road, and
// their blends from the previous road into this one, row by row.
//
// A road of N steps has N + 1 rows at t = 0, 1/N, 2/N ... (accumulated in
// float), the last at exactly 1. Each row has a point P on the curve, the
// unit tangent T, the side vector S pointing right of the driving direction
// and the row normal n = S x T.
#pragma once

#include <cstdint>

#include "zlcore/math/vec.h"

namespace zarel {

class core_road_item_u;
struct segment_t;

struct road_cross_section_t {
    // The curve in metres from node 0: start, end, and the two handles.
    vec3_t q0{}, q3{}, h0{}, h1{};
    bool city = false;
    bool offset_blend = false;
    bool height_blend = false;
    float size_left = 0.0f, size_right = 0.0f;
    // The distance of each half from the centre line, and its blend.
    float offset = 0.0f, offset_target = 0.0f, offset_step = 0.0f;
    float tex1_left = 0.0f, tex0_left = 0.0f, tex0_right = 0.0f, tex1_right = 0.0f;
    // Metres each half is raised, and their blend.
    float height_right = 0.0f, height_left = 0.0f, height_right_step = 0.0f, height_left_step = 0.0f;
    float right_outer_u = 0.0f, left_inner_u = 0.0f, centre_inner_u = 0.0f;
    float right_inner_u = 0.0f, left_outer_u = 0.0f, centre_outer_u = 0.0f;
    float right_width = 0.0f, left_width = 0.0f;
    float v_per_row = 3.0f;
    bool shoulders = false;
    float shoulder_size_left = 0.0f, shoulder_tex0_left = 0.0f, shoulder_tex1_left = 0.0f;
    float shoulder_size_right = 0.0f, shoulder_tex0_right = 0.0f, shoulder_tex1_right = 0.0f;
    float shoulder_noise = 0.0f;
    // Whether the colours of row 0 and of the other rows come from the noise
    // (row 0 follows the previous road's look, so the seam matches).
    bool noisy_first = true;
    bool noisy_rest = true;
    // The item's own heights, which row N reaches.
    float own_height_right = 0.0f, own_height_left = 0.0f;

    // The transition colour of a vertex (alpha 0: the caller adds its own).
    uint32_t colour(uint32_t row, const segment_t& segment, const vec3_t& local) const;
    // The surface colour of a vertex.
    uint32_t shade(uint32_t row, const segment_t& segment, const vec3_t& local) const;
};

// The vertex brightness of segment_shade as a byte, ties to even.
uint32_t road_shade_byte(const segment_t& segment, const vec3_t& local);

// The record for the item's road of the given step count; its previous
// road (node 0's backward item, when a live road) sets the first row's
// colours and the blends.
void road_make_cross_section(road_cross_section_t& out, const core_road_item_u& item, uint32_t steps);
// The blends of row `row`: called once for each row in order from 0.
void road_advance_cross_section(uint32_t row, uint32_t steps, road_cross_section_t& section);
// The section as it stands at row k (the blends taken from row 0 to k).
road_cross_section_t road_cross_section_at(const road_cross_section_t& start, uint32_t row, uint32_t steps);

struct road_row_t {
    vec3_t point{};
    vec3_t tangent{};
    vec3_t side{};
    vec3_t normal{};
};

// The curve's point and frame at t.
road_row_t road_row_at(const road_cross_section_t& section, float t);

// The row parameters 0, 1/N, 2/N ... accumulated in float, the last 1.
class road_row_walk_t {
public:
    explicit road_row_walk_t(uint32_t steps) : steps_(steps), step_(1.0f / float(steps)) {}
    float t(uint32_t row) const { return row >= steps_ ? 1.0f : t_; }
    void next() { t_ += step_; }

private:
    uint32_t steps_;
    float step_;
    float t_ = 0.0f;
};

// A colour with its alpha byte replaced.
constexpr uint32_t with_alpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | (alpha << 24); }

}  // namespace zarel
