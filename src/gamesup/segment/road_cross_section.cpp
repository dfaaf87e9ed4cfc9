/*
 * Works out a road's profile across its width and the frame of any point on its curve.
 * road_make_cross_section fills the record from the item, its look and the previous road, and
 * leaves the blends as they stand before row 0. road_advance_cross_section then moves the offset
 * and heights on by one row, so a builder walking the road keeps its own copy and passes the rows
 * in order. road_cross_section_at replays those steps on a copy for a caller that needs a single
 * row. road_row_at reads only the curve and adds no heights or offset; the caller applies them.
 */
#include "gamesup/segment/road_cross_section.h"

#include <cmath>

#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/segment_geometry.h"

namespace zarel {

namespace {

// On a straight road with unit node directions, cubic handles of a third of the length give even
// speed, so equal steps of t are equal distances.
constexpr float handle_share = 0.33333334f;
constexpr float cm_to_metres = 0.01f;

struct sidewalk_size_t {
    float width;
    float outer_u;
};

// The two size bits of one side: 0 = 8 m, 1 = 4 m, 2 = 2 m, 3 = none.
sidewalk_size_t sidewalk_size(const road_look_u& look, uint32_t bits)
{
    switch (bits) {
    case 0:
        return {8.0f, look.sidewalk_tex_8m};
    case 1:
        return {4.0f, look.sidewalk_tex_4m};
    case 2:
        return {2.0f, look.sidewalk_tex_2m};
    default:
        return {0.0f, 0.0f};
    }
}

// Positions are whole 1/256 m units, so a difference of 512 is 2 m. Subtracting as 64-bit integers
// before converting to float keeps the precision of nodes far from the origin.
vec3_t node_offset(const node_item_u& from, const node_item_u& to)
{
    const auto axis = [&](int i) { return float(double(int64_t(to.position[i]) - from.position[i]) / 256.0); };
    return {axis(0), axis(1), axis(2)};
}

}  // namespace

uint32_t road_shade_byte(const segment_t& segment, const vec3_t& local)
{
    // With the default rounding mode a brightness of 0.5 gives 127.5 and so 128.
    return uint32_t(std::nearbyint(segment_shade(segment, local) * 255.0f)) & 0xFFu;
}

uint32_t road_cross_section_t::colour(uint32_t row, const segment_t& segment, const vec3_t& local) const
{
    if (!(row == 0 ? noisy_first : noisy_rest))
        return 0x00808080u;
    const uint32_t g = road_shade_byte(segment, local);
    return g << 16 | g << 8 | g;
}

uint32_t road_cross_section_t::shade(uint32_t row, const segment_t& segment, const vec3_t& local) const
{
    if (!(row == 0 ? noisy_first : noisy_rest))
        return 0x80808080u;
    // The brightness goes into the alpha byte too, unlike in colour, which leaves it 0.
    const uint32_t g = road_shade_byte(segment, local);
    return g << 24 | g << 16 | g << 8 | g;
}

void road_make_cross_section(road_cross_section_t& out, const core_road_item_u& item, uint32_t steps)
{
    // The early returns below rely on these defaults: without a look the widths stay 0, and
    // without a previous road both blends stay off.
    out = road_cross_section_t{};
    const node_item_u* start = item.start_node();
    const node_item_u* end = item.end_node();
    if (start && end) {
        out.q3 = node_offset(*start, *end);
        out.h0 = start->direction * (item.length * handle_share);
        out.h1 = end->direction * (item.length * handle_share);
    }
    out.city = item.item_flags & ROAD_city;
    const road_look_u* look = item.look.get();
    if (!look)
        return;
    out.size_left = look->road_size_left;
    out.size_right = look->road_size_right;
    out.offset = out.offset_target = look->road_offset;
    out.tex1_left = look->tex1_left;
    out.tex0_left = look->tex0_left;
    out.tex0_right = look->tex0_right;
    out.tex1_right = look->tex1_right;
    out.shoulder_noise = look->shoulder_noise;
    out.noisy_first = out.noisy_rest = look->use_perlin;
    out.centre_inner_u = look->trans_tex0_center;
    out.centre_outer_u = look->trans_tex1_center;
    // A shoulder on one side is enough to switch both halves to the four-vertex row; the other
    // half may then have a shoulder of size 0.
    if (look->shoulder_size_left > 0.0f || look->shoulder_size_right > 0.0f) {
        out.shoulders = true;
        out.shoulder_size_left = look->shoulder_size_left;
        out.shoulder_tex0_left = look->shoulder_tex0_left;
        out.shoulder_tex1_left = look->shoulder_tex1_left;
        out.shoulder_size_right = look->shoulder_size_right;
        out.shoulder_tex0_right = look->shoulder_tex0_right;
        out.shoulder_tex1_right = look->shoulder_tex1_right;
    }
    if (out.city) {
        // Bits 10 and 11 hold the right size, bits 8 and 9 the left. One metre is added to
        // whatever is chosen, so size 1 gives 5 m and size 3 still gives 1 m.
        const sidewalk_size_t right = sidewalk_size(*look, (item.item_flags >> 10) & 3);
        const sidewalk_size_t left = sidewalk_size(*look, (item.item_flags >> 8) & 3);
        out.right_width = right.width + 1.0f;
        out.right_outer_u = right.outer_u;
        out.left_width = left.width + 1.0f;
        out.left_outer_u = left.outer_u;
    } else {
        out.right_width = out.left_width = 1.0f;
        out.right_outer_u = look->trans_tex1_right;
        out.right_inner_u = look->trans_tex0_right;
        out.left_inner_u = look->trans_tex0_left;
        out.left_outer_u = look->trans_tex1_left;
    }
    // The own heights stay fixed as the goal, while the current ones may be replaced below by the
    // previous road's.
    out.own_height_right = out.height_right = float(item.right.road_height_offset) * cm_to_metres;
    out.own_height_left = out.height_left = float(item.left.road_height_offset) * cm_to_metres;
    out.v_per_row = item.item_flags & ROAD_half_step ? 1.0f : 3.0f;

    const core_road_item_u* previous = item.previous_road();
    const road_look_u* previous_look = previous ? previous->look.get() : nullptr;
    if (!previous_look)
        return;
    out.noisy_first = previous_look->use_perlin;
    // Without a positive offset of its own the road takes neither blend, the height blend
    // included.
    if (!(look->road_offset > 0.0f))
        return;
    if (previous_look != look && previous_look->road_offset > 0.0f) {
        // From 2 m to 9 m over 10 steps the step is 7 / 7 = 1: rows 0 to 2 stay at 2, row 3 has 3
        // and row 9 already has 9.
        out.offset_blend = true;
        out.offset = previous_look->road_offset;
        // Used only on rows 3 .. N - 1, which a road of 3 steps or fewer
        // does not have.
        if (steps > 3)
            out.offset_step = (out.offset_target - out.offset) / float(steps - 3);
    }
    if (previous->right.road_height_offset != item.right.road_height_offset ||
        previous->left.road_height_offset != item.left.road_height_offset) {
        // The heights change over all the steps: from 0 to 0.4 m in 4 steps, rows 1 to 3 have 0.1,
        // 0.2 and 0.3.
        out.height_blend = true;
        out.height_right = float(previous->right.road_height_offset) * cm_to_metres;
        out.height_left = float(previous->left.road_height_offset) * cm_to_metres;
        out.height_right_step = (out.own_height_right - out.height_right) / float(steps);
        out.height_left_step = (out.own_height_left - out.height_left) / float(steps);
    }
}

void road_advance_cross_section(uint32_t row, uint32_t steps, road_cross_section_t& section)
{
    // The last row is tested first and set to the target outright, so rounding in the sums can't
    // leave a gap at the road's end. A road of 3 steps or fewer makes its whole offset change
    // there.
    if (section.offset_blend) {
        if (row == steps)
            section.offset = section.offset_target;
        else if (row > 2)
            section.offset += section.offset_step;
    }
    if (section.height_blend) {
        if (row == steps) {
            section.height_right = section.own_height_right;
            section.height_left = section.own_height_left;
        } else if (row > 0) {
            section.height_right += section.height_right_step;
            section.height_left += section.height_left_step;
        }
    }
}

road_cross_section_t road_cross_section_at(const road_cross_section_t& start, uint32_t row, uint32_t steps)
{
    // The start record must not have been advanced yet, or its steps would count twice. A row past
    // the end gives the last row's section.
    road_cross_section_t section = start;
    for (uint32_t r = 0; r <= row && r <= steps; ++r)
        road_advance_cross_section(r, steps, section);
    return section;
}

road_row_t road_row_at(const road_cross_section_t& section, float t)
{
    road_row_t row;
    bezier_point_and_tangent(section.q0, section.h0, section.q3, section.h1, t, row.point, row.tangent);
    // Crossing with the vertical keeps the side vector level, so rows never bank: a tangent of (0,
    // 0, -1) gives side (1, 0, 0) and normal (0, 1, 0).
    row.side = vec3_t::cross(row.tangent, vec3_t{0.0f, 1.0f, 0.0f});
    vec3_t::normalize(row.side);
    row.normal = vec3_t::cross(row.side, row.tangent);
    return row;
}

}  // namespace zarel
