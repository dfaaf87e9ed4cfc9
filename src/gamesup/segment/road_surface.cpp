// The road surface of the mesh job: the two halves (with shoulders), the
// median and its transitions, the side strips, and their indices.
#include <cmath>

#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/road_geometry.h"
#include "gamesup/segment/segment_builders.h"
#include "zlcore/math/mt_random.h"

namespace zarel {

namespace {

constexpr float city_raise = 0.2f;
constexpr uint32_t city_outer_colour = 0xFF555555u;

// A noise value in [-amplitude, amplitude].
float shoulder_noise(mt_random_t& generator, float amplitude)
{
    return (random_float01(generator) * 2.0f - 1.0f) * amplitude;
}

// The vertex pointers are borrowed from the segment's pieces, which must already be sized.
// `surface` holds steps + 1 rows for the right half, then as many for the left; a strip or the
// median has two vertices a row, and `transitions` holds two such runs, right then left.
struct surface_t {
    segment_t& segment;
    const road_build_data_t& data;
    const road_cross_section_t& section;
    segment_vertex_t* surface;
    segment_vertex_t* right_strip;
    segment_vertex_t* left_strip;
    segment_vertex_t* median;       // null without a median
    segment_vertex_t* transitions;  // null without a median
    // Has to be 4 when the section has shoulders, because build_halves then writes four vertices a
    // row and a smaller width would spill into the next row.
    uint32_t width;                 // vertices a half-row
};

void build_halves(const surface_t& out, const road_row_frame_t& row, float nl, float nr)
{
    const road_cross_section_t& s = out.section;
    const vec3_t& side = row.curve.side;
    const vec3_t& n = row.curve.normal;
    const float o = row.offset;
    const uint32_t r = row.row;
    const auto put = [&](segment_vertex_t& vertex, const vec3_t& position, float u) {
        road_put_vertex(vertex, position, n, s.shade(r, out.segment, position), u, row.v);
    };
    segment_vertex_t* right = out.surface + r * out.width;
    // The left half starts after all steps + 1 rows of the right one: with 10 steps and a width of
    // 4, its row 0 begins at vertex 44.
    segment_vertex_t* left = out.surface + (out.data.steps + 1 + r) * out.width;
    const vec3_t r0 = row.right_base + side * (o + s.size_right + nr);
    put(right[0], r0, s.tex1_right);
    put(right[1], row.right_base + side * o, s.tex0_right);
    const vec3_t l1 = row.left_base - side * (o + s.size_left + nl);
    put(left[0], row.left_base - side * o, s.tex0_left);
    put(left[1], l1, s.tex1_left);
    if (s.shoulders) {
        // The shoulder repeats the road's edge position in a vertex of its own because the texture
        // coordinate differs there. The same noise moves both its edges, so the shoulder keeps its
        // width.
        put(right[2], r0, s.shoulder_tex0_right);
        put(right[3], row.right_base + side * (o + s.size_right + s.shoulder_size_right + nr), s.shoulder_tex1_right);
        put(left[2], l1, s.shoulder_tex0_left);
        put(left[3], row.left_base - side * (o + s.size_left + s.shoulder_size_left + nl), s.shoulder_tex1_left);
    }
}

// Needs a median, since both arrays it writes are null without one, and a row offset above zero.
void build_median(const surface_t& out, const road_row_frame_t& row)
{
    const road_cross_section_t& s = out.section;
    const vec3_t& side = row.curve.side;
    const vec3_t& n = row.curve.normal;
    const uint32_t r = row.row;
    // The transition reaches one unit from the road's edge towards the base point. With an offset
    // below 1 it stops at the base point, and its texture and alpha stop part way: an offset of
    // 0.25 gives w = 0.75, an inner alpha of 63 and an inner_u three quarters of the way to
    // centre_inner_u.
    float d = row.offset - 1.0f;
    float inner_u = s.centre_outer_u;
    uint32_t inner_alpha = 255;
    if (d < 0.0f) {
        const float w = -d;
        inner_u = w * s.centre_inner_u + (1.0f - w) * s.centre_outer_u;
        inner_alpha = uint32_t((1.0f - w) * 255.0f);
        d = 0.0f;
    }
    const auto colour = [&](const vec3_t& at, uint32_t alpha) { return with_alpha(s.colour(r, out.segment, at), alpha); };
    const vec3_t right_edge = row.right_base + side * row.offset;
    const vec3_t left_edge = row.left_base - side * row.offset;
    const vec3_t right_inner = row.right_base + side * d;
    const vec3_t left_inner = row.left_base - side * d;
    const uint32_t rows = out.data.steps + 1;
    segment_vertex_t* right_run = out.transitions + 2 * r;
    segment_vertex_t* left_run = out.transitions + 2 * (rows + r);
    // Both runs go from right to left across the road, edge first on the right and inner first on
    // the left, so a single index pattern winds them the same way.
    road_put_vertex(right_run[0], right_edge, n, colour(right_edge, 0), s.centre_inner_u, row.v);
    road_put_vertex(right_run[1], right_inner, n, colour(right_inner, inner_alpha), inner_u, row.v);
    road_put_vertex(left_run[0], left_inner, n, colour(left_inner, inner_alpha), inner_u, row.v);
    road_put_vertex(left_run[1], left_edge, n, colour(left_edge, 0), s.centre_inner_u, row.v);
    // The median's own texture coordinates stay zero: its material maps the
    // terrain by position.
    segment_vertex_t* median = out.median + 2 * r;
    road_put_vertex(median[0], right_inner, n, colour(right_inner, 255), 0.0f, 0.0f);
    road_put_vertex(median[1], left_inner, n, colour(left_inner, 255), 0.0f, 0.0f);
}

// `row` is taken by value because the city raise changes its base points, which lifts both edges
// of each strip together.
void build_strips(const surface_t& out, road_row_frame_t row, float nl, float nr)
{
    const road_cross_section_t& s = out.section;
    const vec3_t& side = row.curve.side;
    const vec3_t& n = row.curve.normal;
    const float o = row.offset;
    const uint32_t r = row.row;
    if (s.city) {
        row.right_base.y += city_raise;
        row.left_base.y += city_raise;
    }
    const float right_shoulder = s.shoulders ? s.shoulder_size_right : 0.0f;
    const float left_shoulder = s.shoulders ? s.shoulder_size_left : 0.0f;
    const bool right_terrain = out.data.right_terrain_quads != 0;
    const bool left_terrain = out.data.left_terrain_quads != 0;
    // City wins over terrain here. Otherwise a side with terrain quads takes the section's colour
    // with alpha forced to 255, and a side without them takes the shade.
    const auto outer_colour = [&](const vec3_t& at, bool terrain) {
        if (s.city)
            return city_outer_colour;
        return terrain ? with_alpha(s.colour(r, out.segment, at), 255) : s.shade(r, out.segment, at);
    };
    const auto inner_colour = [&](const vec3_t& at, bool terrain) {
        return terrain ? s.colour(r, out.segment, at) : s.shade(r, out.segment, at);
    };

    const vec3_t right_outer = row.right_base + side * (o + s.size_right + s.right_width + right_shoulder + nr);
    vec3_t right_inner;
    // With shoulders the strip begins at the shoulder's noisy outer edge, one unit farther out in
    // a city. A city without shoulders leaves the noise out. Offset 0, size 4, shoulder 1 and
    // noise 0.1 in a city give 6.1; without the shoulder they give 5.
    if (s.shoulders)
        right_inner = row.right_base + side * (o + s.size_right + right_shoulder + nr + (s.city ? 1.0f : 0.0f));
    else if (s.city)
        right_inner = row.right_base + side * (o + s.size_right + 1.0f);
    else
        right_inner = row.right_base + side * (o + s.size_right + nr);
    road_put_vertex(out.right_strip[2 * r], right_outer, n, outer_colour(right_outer, right_terrain), s.right_outer_u,
                    row.v);
    road_put_vertex(out.right_strip[2 * r + 1], right_inner, n, inner_colour(right_inner, right_terrain),
                    s.right_inner_u, row.v);

    const vec3_t left_outer = row.left_base - side * (o + s.size_left + s.left_width + left_shoulder + nl);
    vec3_t left_inner;
    if (s.shoulders)
        left_inner = row.left_base - side * (o + s.size_left + left_shoulder + nl + (s.city ? 1.0f : 0.0f));
    else if (s.city)
        left_inner = row.left_base - side * (o + s.size_left + 1.0f);
    else
        left_inner = row.left_base - side * (o + s.size_left + nl);
    // Inner comes before outer here, the reverse of the right strip, so both strips run right to
    // left and can share strip_indices.
    road_put_vertex(out.left_strip[2 * r], left_inner, n, inner_colour(left_inner, left_terrain), s.left_inner_u,
                    row.v);
    road_put_vertex(out.left_strip[2 * r + 1], left_outer, n, outer_colour(left_outer, left_terrain), s.left_outer_u,
                    row.v);
}

// Advances the caller's pointer by three. Indices are cut to 16 bits, so vertex numbers must stay
// below 65536.
void put_triangle(uint16_t*& out, uint32_t a, uint32_t b, uint32_t c)
{
    *out++ = uint16_t(a);
    *out++ = uint16_t(b);
    *out++ = uint16_t(c);
}

// Writes 6 indices a cell in each half, 12 with shoulders, into an array that must already be
// large enough: 10 steps with shoulders and a joint take 2 * 9 * 12 = 216. A joint leaves out the
// cell between rows 0 and 1.
void surface_indices(segment_data_t& piece, uint32_t steps, uint32_t width, bool joint)
{
    uint16_t* out = piece.indices.data();
    const uint32_t first = joint ? 1 : 0;
    for (int half = 0; half < 2; ++half) {
        const uint32_t start = half == 0 ? 0 : (steps + 1) * width;
        for (uint32_t r = first; r < steps; ++r) {
            const uint32_t b = start + r * width;
            const uint32_t c = b + width;
            put_triangle(out, b, b + 1, c);
            put_triangle(out, c, b + 1, c + 1);
            if (width == 4) {
                // The right shoulder's vertices run from inner to outer, against the order of its
                // half, so each pair is swapped to keep the winding. The left shoulder already
                // runs the way its half does.
                if (half == 0) {
                    put_triangle(out, b + 3, b + 2, c + 3);
                    put_triangle(out, c + 3, b + 2, c + 2);
                } else {
                    put_triangle(out, b + 2, b + 3, c + 2);
                    put_triangle(out, c + 2, b + 3, c + 3);
                }
            }
        }
    }
}

void strip_indices(segment_data_t& piece, uint32_t steps, uint32_t runs)
{
    uint16_t* out = piece.indices.data();
    for (uint32_t run = 0; run < runs; ++run)
        for (uint32_t r = 0; r < steps; ++r)
            out = road_put_strip_quad(out, run * 2 * (steps + 1), r);
}

}  // namespace

void road_build_surface(segment_t& segment)
{
    auto* data = dynamic_cast<const road_build_data_t*>(segment.build_data.get());
    if (!data)
        return;
    const uint32_t steps = data->steps;
    road_rows_t rows(*data);
    const bool median = segment.median_piece != -1;
    const surface_t out{segment,
                        *data,
                        rows.section,
                        segment.pieces[ROAD_PIECE_surface].vertices.data(),
                        segment.pieces[ROAD_PIECE_right_strip].vertices.data(),
                        segment.pieces[ROAD_PIECE_left_strip].vertices.data(),
                        median ? segment.pieces[uint32_t(segment.median_piece)].vertices.data() : nullptr,
                        median ? segment.pieces[uint32_t(data->median_transition_piece)].vertices.data() : nullptr,
                        road_surface_row_width(data->section)};
    // The seed comes from the item index, so a rebuild repeats the same edge as long as the draws
    // keep their order: left before right, row by row.
    mt_random_t generator;
    mt_random_t::seed(generator, segment_random_seed(data->item_index));
    for (uint32_t r = 0; r <= steps; ++r) {
        const road_row_frame_t row = rows.next();
        float nl = 0.0f;
        float nr = 0.0f;
        // The first and last rows keep their exact edges and take no number from the generator.
        if (r != 0 && r != steps && rows.section.shoulder_noise > 0.0f) {
            nl = shoulder_noise(generator, rows.section.shoulder_noise);
            nr = shoulder_noise(generator, rows.section.shoulder_noise);
        }
        build_halves(out, row, nl, nr);
        // A row with no gap writes nothing here, yet strip_indices still names its vertices, which
        // keep what the arrays already held.
        if (median && row.offset > 0.0f)
            build_median(out, row);
        build_strips(out, row, nl, nr);
    }
    surface_indices(segment.pieces[ROAD_PIECE_surface], steps, out.width, data->joint);
    strip_indices(segment.pieces[ROAD_PIECE_right_strip], steps, 1);
    strip_indices(segment.pieces[ROAD_PIECE_left_strip], steps, 1);
    if (median) {
        strip_indices(segment.pieces[uint32_t(segment.median_piece)], steps, 1);
        strip_indices(segment.pieces[uint32_t(data->median_transition_piece)], steps, 2);
    }
}

}  // namespace zarel
