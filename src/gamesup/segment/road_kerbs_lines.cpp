// The kerbs of a city road and the painted lines, made by the mesh job
// right after the surface, whose rows they follow.
#include <vector>

#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/road_geometry.h"
#include "gamesup/segment/segment_builders.h"

namespace zarel {

namespace {

// Fills the vertices and indices of a city road's kerbs and of its painted lines, walking the rows
// from 0 to steps with road_rows_t. The arrays have their final sizes beforehand, so nothing here
// grows a piece. The kerbs copy positions out of the surface and the two side strips, which must
// be filled first; the lines are listed from the road's look and then laid on the row frames. Both
// store a block of 2 * (steps + 1) vertices per strip, a pair per row, and the index loops at the
// end join neighbouring pairs into quads.
constexpr float kerb_height = 0.2f;
constexpr float kerb_distance = 0.5f;
constexpr uint32_t kerb_foot_colour = 0xFF555555u;
constexpr float kerb_u_sidewalk = 1.0f;
constexpr float kerb_u_top = 0.6562f;
constexpr float kerb_u_foot = 0.4531f;
constexpr float kerb_u_road = 0.0f;
constexpr float lane_width = 4.5f;

vec3_t normalised(vec3_t v)
{
    vec3_t::normalize(v);
    return v;
}

// One painted line: which side, its inner and outer distance from the
// centre offset, the u at each edge and whether v runs at the full rate.
struct road_line_t {
    bool right;
    float inner;
    float outer;
    float inner_u;
    float outer_u;
    bool full_v;
};

struct band_t {
    float first;
    float second;
};

band_t line_band(int32_t style)
{
    switch (style) {
    case 1:
        return {1.0f, 0.7421875f};
    case 2:
        return {0.578125f, 0.328125f};
    case 3:
        return {0.265625f, 0.0f};
    // An unlisted style gets a band of no width but still a line, because the vertex count only
    // asks whether the style is zero.
    default:
        return {0.0f, 0.0f};
    }
}

// The lines of a look in the order of their vertex blocks.
std::vector<road_line_t> road_lines(const road_look_u& look, float full, float broken)
{
    // The number of entries must match line_count_vertices, which counts from the same styles when
    // the piece is sized; a new case here needs the same change there.
    std::vector<road_line_t> lines;
    if (look.center_line_right_style != 0) {
        const band_t band = line_band(look.center_line_right_style);
        // The right side takes the band as second, first and the left side as first, second, so u
        // rises from left to right across the road on both and the pattern is not mirrored.
        lines.push_back({true, look.center_line_right_offset,
                         look.center_line_right_offset + look.center_line_right_width, band.second, band.first,
                         look.center_line_right_style == 1});
    }
    if (look.center_line_left_style != 0) {
        const band_t band = line_band(look.center_line_left_style);
        lines.push_back({false, look.center_line_left_offset,
                         look.center_line_left_offset + look.center_line_left_width, band.first, band.second,
                         look.center_line_left_style == 1});
    }
    if (look.outer_line_style != 0) {
        // The outer line lies one lane beyond the outermost inner line: at 4.5 with no inner
        // lines, at 13.5 when style 2 already paints 4.5 and 9, and at 9 for the other styles.
        const float centre = look.inner_line_style == 0 ? lane_width
                             : look.inner_line_style == 2 ? 3.0f * lane_width
                                                          : 2.0f * lane_width;
        const float inner = centre - full / 2.0f;
        const float outer = centre + full / 2.0f;
        const band_t band = look.outer_line_style == 2 ? band_t{0.578125f, 0.328125f} : band_t{0.265625f, 0.0f};
        // Takes the full width down to the broken one about the same centre: with full 0.3 and
        // broken 0.2 each edge moves in by 0.05. Style 4 does this on the right only, style 3 on
        // the left only.
        const float narrowing = (full - broken) / 2.0f;
        if (look.outer_line_style == 4)
            lines.push_back({true, inner + narrowing, outer - narrowing, 0.578125f, 0.328125f, false});
        else
            lines.push_back({true, inner, outer, band.second, band.first, false});
        if (look.outer_line_style == 3)
            lines.push_back({false, inner + narrowing, outer - narrowing, 0.578125f, 0.328125f, false});
        else
            lines.push_back({false, inner, outer, band.first, band.second, false});
    }
    if (look.inner_line_style != 0) {
        const float near_inner = lane_width - broken / 2.0f;
        const float near_outer = lane_width + broken / 2.0f;
        if (look.inner_line_style == 2) {
            const float far_inner = 2.0f * lane_width - broken / 2.0f;
            const float far_outer = 2.0f * lane_width + broken / 2.0f;
            lines.push_back({true, far_inner, far_outer, 0.328125f, 0.578125f, false});
            lines.push_back({false, far_inner, far_outer, 0.578125f, 0.328125f, false});
            lines.push_back({false, near_inner, near_outer, 0.328125f, 0.578125f, false});
            lines.push_back({true, near_inner, near_outer, 0.578125f, 0.328125f, false});
        } else {
            if (look.inner_line_style == 3)
                lines.push_back({true, near_inner, near_outer, 0.0f, 0.265625f, false});
            else
                lines.push_back({true, near_inner, near_outer, 0.328125f, 0.578125f, false});
            lines.push_back({false, near_inner, near_outer, 0.578125f, 0.328125f, false});
        }
    }
    return lines;
}

}  // namespace

void road_build_kerbs(segment_t& segment)
{
    auto* data = dynamic_cast<const road_build_data_t*>(segment.build_data.get());
    if (!data || segment.kerb_piece == -1 || !data->section.city)
        return;
    const uint32_t steps = data->steps;
    const uint32_t block = 2 * (steps + 1);
    // Vertices in one row of one half of the surface. The left half follows all steps + 1 rows of
    // the right, hence the (steps + 1 + r) * width below.
    const uint32_t width = road_surface_row_width(data->section);
    segment_data_t& kerbs = segment.pieces[uint32_t(segment.kerb_piece)];
    const segment_vertex_t* surface = segment.pieces[ROAD_PIECE_surface].vertices.data();
    const segment_vertex_t* right_strip = segment.pieces[ROAD_PIECE_right_strip].vertices.data();
    const segment_vertex_t* left_strip = segment.pieces[ROAD_PIECE_left_strip].vertices.data();
    segment_vertex_t* out = kerbs.vertices.data();
    road_rows_t rows(*data);
    const road_cross_section_t& s = rows.section;
    const vec3_t up{0.0f, kerb_height, 0.0f};
    for (uint32_t r = 0; r <= steps; ++r) {
        const road_row_frame_t row = rows.next();
        const vec3_t& side = row.curve.side;
        const vec3_t& n = row.curve.normal;
        const auto lit = [&](const vec3_t& at) { return with_alpha(s.colour(r, segment, at), 255); };
        // With size_right 4.5, row offset 1 and no shoulders the foot is 4.5 + 1 + 0.5 = 6 from
        // right_base.
        const float kr = s.size_right + row.offset + kerb_distance + (s.shoulders ? s.shoulder_size_right : 0.0f);
        const float kl = s.size_left + row.offset + kerb_distance + (s.shoulders ? s.shoulder_size_left : 0.0f);
        const vec3_t right_foot = row.right_base + side * kr;
        const vec3_t right_top = right_foot + up;
        const vec3_t left_foot = row.left_base - side * kl;
        const vec3_t left_top = left_foot + up;
        // Halfway between the row normal and the direction to the road, so the light turns
        // gradually over the top edge.
        const vec3_t right_top_normal = normalised(n - side);
        const vec3_t left_top_normal = normalised(n + side);
        // Taken from the strip's own vertices rather than computed again, so that kerb and
        // sidewalk share exact positions and leave no gap.
        const vec3_t right_sidewalk = right_strip[2 * r + 1].position;
        const vec3_t left_sidewalk = left_strip[2 * r].position;
        const vec3_t right_road = surface[r * width + (s.shoulders ? 3 : 0)].position;
        const vec3_t left_road = surface[(steps + 1 + r) * width + (s.shoulders ? 3 : 1)].position;
        segment_vertex_t* b = out + 2 * r;
        road_put_vertex(b[0], right_sidewalk, n, lit(right_sidewalk), kerb_u_sidewalk, row.v);
        road_put_vertex(b[1], right_top, right_top_normal, lit(right_top), kerb_u_top, row.v);
        b += block;
        road_put_vertex(b[0], right_top, right_top_normal, lit(right_top), kerb_u_top, row.v);
        // Faces the road, while the same foot point in the next block has the row normal; the
        // corner is doubled to keep that edge sharp.
        road_put_vertex(b[1], right_foot, vec3_t{0.0f, 0.0f, 0.0f} - side, kerb_foot_colour, kerb_u_foot, row.v);
        b += block;
        road_put_vertex(b[0], right_foot, n, kerb_foot_colour, kerb_u_foot, row.v);
        road_put_vertex(b[1], right_road, n, lit(right_road), kerb_u_road, row.v);
        b += block;
        road_put_vertex(b[0], left_road, n, lit(left_road), kerb_u_road, row.v);
        road_put_vertex(b[1], left_foot, n, kerb_foot_colour, kerb_u_foot, row.v);
        b += block;
        road_put_vertex(b[0], left_foot, side, kerb_foot_colour, kerb_u_foot, row.v);
        road_put_vertex(b[1], left_top, left_top_normal, lit(left_top), kerb_u_top, row.v);
        b += block;
        road_put_vertex(b[0], left_top, left_top_normal, lit(left_top), kerb_u_top, row.v);
        road_put_vertex(b[1], left_sidewalk, n, lit(left_sidewalk), kerb_u_sidewalk, row.v);
    }
    uint16_t* indices = kerbs.indices.data();
    // Six strips of steps quads give the 36 * steps indices the piece has room for. The list only
    // sets the order of the triangles; the vertices of a strip are found at strip * block, so with
    // 10 steps strip 5 starts at 110.
    for (uint32_t strip : {0u, 5u, 1u, 4u, 2u, 3u})
        for (uint32_t r = 0; r < steps; ++r)
            indices = road_put_strip_quad(indices, strip * block, r);
}

void road_build_lines(segment_t& segment)
{
    auto* data = dynamic_cast<const road_build_data_t*>(segment.build_data.get());
    if (!data || data->line_piece == -1 || !data->road || !data->road->look)
        return;
    const std::vector<road_line_t> lines =
        road_lines(*data->road->look.get(), data->full_line_width, data->broken_line_width);
    const uint32_t steps = data->steps;
    const uint32_t block = 2 * (steps + 1);
    segment_data_t& piece = segment.pieces[uint32_t(data->line_piece)];
    // The piece was sized by a separate count of the lines, so a mismatch stops here before a
    // write past its end. Three lines over 10 steps need 3 * 22 = 66 vertices.
    if (piece.vertices.count() != lines.size() * block)
        ZL_FATAL("Index outside array boundaries.");
    segment_vertex_t* out = piece.vertices.data();
    road_rows_t rows(*data);
    for (uint32_t r = 0; r <= steps; ++r) {
        const road_row_frame_t row = rows.next();
        const vec3_t& side = row.curve.side;
        const vec3_t& n = row.curve.normal;
        for (size_t i = 0; i < lines.size(); ++i) {
            const road_line_t& line = lines[i];
            const float v = line.full_v ? row.v : row.v * 0.5f;
            segment_vertex_t* b = out + i * block + 2 * r;
            const auto at = [&](float distance) {
                return line.right ? row.right_base + side * (row.offset + distance)
                                  : row.left_base - side * (row.offset + distance);
            };
            const vec3_t inner = at(line.inner);
            const vec3_t outer = at(line.outer);
            const auto lit = [&](const vec3_t& p) { return with_alpha(rows.section.colour(r, segment, p), 255); };
            // The first vertex of a pair is the one further right on either side of the road, as
            // in the kerb blocks, so road_put_strip_quad can wind the quads of both sides the same
            // way.
            if (line.right) {
                road_put_vertex(b[0], outer, n, lit(outer), line.outer_u, v);
                road_put_vertex(b[1], inner, n, lit(inner), line.inner_u, v);
            } else {
                road_put_vertex(b[0], inner, n, lit(inner), line.inner_u, v);
                road_put_vertex(b[1], outer, n, lit(outer), line.outer_u, v);
            }
        }
    }
    uint16_t* indices = piece.indices.data();
    for (uint32_t r = 0; r < steps; ++r)
        for (size_t i = 0; i < lines.size(); ++i)
            indices = road_put_strip_quad(indices, uint32_t(i) * block, r);
}

}  // namespace zarel
