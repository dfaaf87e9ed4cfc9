/*
 * Cuts the triangles of a heap down to the part inside a box and appends the remains to a decal
 * mesh. A builder has to go through init, setup and build in that order: setup fixes the frame,
 * half sizes and search bounds, build derives the texture mapping from them and hands each
 * candidate triangle to operator(), which clips and appends it. The mesh is only ever added to, so
 * several projections can share one, and the results report on the whole mesh rather than on the
 * latest projection.
 */
#include "gamesup/segment/projected_decal_builder.h"

#include <cmath>

#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "gamesup/segment/triangle_heap.h"
#include "system/log.h"

namespace zarel {

namespace {

projected_decal_builder_t default_builder;
projected_decal_builder_t* builder = &default_builder;

enum plane_side_t { SIDE_inside, SIDE_on, SIDE_outside };

struct polygon_t {
    // A plane adds at most one point to a convex polygon, so a triangle leaves the six faces with
    // at most 3 + 6 = 9 points.
    vec3_t points[projected_decal_builder_t::max_polygon];
    uint32_t count = 0;
};

float coordinate(const vec3_t& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Distance outward past the face: the face at +h on the axis for sign 1,
// at -h for sign -1.
float outward_distance(const vec3_t& p, int axis, float sign, float h) { return sign * coordinate(p, axis) - h; }

plane_side_t side_of(float distance)
{
    // Points in this thin band are kept but never start a crossing, so a corner lying on a face is
    // not doubled by a second point almost on top of it.
    if (std::fabs(distance) < projected_decal_builder_t::on_plane)
        return SIDE_on;
    return distance < 0.0f ? SIDE_inside : SIDE_outside;
}

// One face of the box: each edge keeps its start when the start is not
// outside, and adds the crossing point when its ends lie strictly on
// opposite sides. A polygon of fewer than three points is empty.
void clip_against(const polygon_t& in, polygon_t& out, int axis, float sign, float h)
{
    out.count = 0;
    if (in.count < 3)
        return;
    for (uint32_t i = 0; i < in.count; ++i) {
        const vec3_t& start = in.points[i];
        const vec3_t& end = in.points[(i + 1) % in.count];
        const float ds = outward_distance(start, axis, sign, h);
        const float de = outward_distance(end, axis, sign, h);
        const plane_side_t ss = side_of(ds);
        const plane_side_t se = side_of(de);
        if (ss != SIDE_outside)
            out.points[out.count++] = start;
        if ((ss == SIDE_inside && se == SIDE_outside) || (ss == SIDE_outside && se == SIDE_inside)) {
            // The distances have opposite signs here, so the divisor cannot be zero. From ds = -1
            // to de = 3, t = -1 / -4 = 0.25, a quarter of the way along the edge.
            const float t = ds / (ds - de);
            out.points[out.count++] = start + (end - start) * t;
        }
    }
    if (out.count < 3)
        out.count = 0;
}

}  // namespace

bool projected_decal_builder_t::build(const decal_projection_t& projection, const segment_t& segment,
                                      decal_mesh_t& mesh)
{
    // The mesh stays untouched, so the result tells whether earlier projections left anything in
    // it.
    if (!segment.neighbourhood)
        return !mesh.indices.empty();
    projected_decal_builder_t own;
    own.init();
    own.setup(projection);
    return own.build(segment.neighbourhood->surfaces, mesh);
}

void projected_decal_builder_t::init()
{
    centre = {0.0f, 0.0f, 0.0f};
    rotation = quat_t{};
    for (int i = 0; i < 3; ++i)
        half[i] = inverse_half[i] = 1.0f;
    kdop_bounds_t::reset(search);
    for (float& value : texture_rect)
        value = 0.0f;
    su = sv = ou = ov = 0.0f;
}

void projected_decal_builder_t::setup(const decal_projection_t& box)
{
    centre = box.centre;
    half[0] = box.half_size.x;
    half[1] = box.half_size.y;
    half[2] = box.half_size.z;
    for (int i = 0; i < 3; ++i)
        inverse_half[i] = 1.0f / half[i];
    for (int i = 0; i < 4; ++i)
        texture_rect[i] = box.texture_rect[i];
    const float heading = quat_to_euler_radians(box.rotation).x;
    rotation = quat_from_euler_radians({heading, 0.0f, 0.0f});
    const bool cast = box.mode == DECAL_cast;
    // With half[2] = 2 the centre moves by -2 along the level z, so the symmetric clip range of -2
    // to 2 covers 0 to -4 as seen from the given centre.
    if (cast)
        centre = centre + quat_rotate_vector(rotation, {0.0f, 0.0f, -half[2]});

    kdop_bounds_t::reset(search);
    const float zs[2] = {cast ? 0.0f : half[2], cast ? -2.0f * half[2] : -half[2]};
    for (int xi = 0; xi < 2; ++xi)
        for (int yi = 0; yi < 2; ++yi)
            for (float z : zs) {
                const vec3_t corner{xi ? half[0] : -half[0], yi ? half[1] : -half[1], z};
                kdop_bounds_t::add_point(search, box.centre + quat_rotate_vector(box.rotation, corner));
            }
}

bool projected_decal_builder_t::build(triangle_heap_t& heap, decal_mesh_t& mesh)
{
    // Maps the box's width onto the rectangle's width. With u from 0 to 1 and half[0] = 2, su =
    // 0.25 and ou = 0.5, so x = -2 gives u = 0 and x = 2 gives u = 1. The half sizes used here
    // must not be zero.
    su = (texture_rect[2] - texture_rect[0]) / (2.0f * half[0]);
    sv = (texture_rect[3] - texture_rect[1]) / (2.0f * half[2]);
    ou = (texture_rect[0] + texture_rect[2]) * 0.5f;
    ov = (texture_rect[1] + texture_rect[3]) * 0.5f;
    if (heap.dirty() || !heap.top_tree().root())
        heap.build_tree();
    // The visitor returns nothing that could end the walk, so after an overflow this flag turns
    // the remaining visits into no-ops.
    bool going = true;
    const std::vector<triangle_subheap_t>& subheaps = heap.subheaps();
    heap.for_each_candidate(search, [&](uint32_t reference) {
        if (!going)
            return;
        const uint32_t slot = triangle_reference_slot(reference);
        if (slot >= subheaps.size())
            return;
        vec3_t corners[3];
        subheaps[slot].corners(triangle_reference_index(reference), corners);
        going = (*this)(corners, mesh);
    });
    return !mesh.indices.empty();
}

bool projected_decal_builder_t::operator()(const vec3_t triangle[3], decal_mesh_t& mesh) const
{
    polygon_t a, b;
    a.count = 3;
    for (int i = 0; i < 3; ++i)
        a.points[i] = quat_rotate_vector_inverse(rotation, triangle[i] - centre);
    // x = -hx, x = +hx, y = -hy, y = +hy, z = -hz, z = +hz.
    polygon_t* in = &a;
    polygon_t* out = &b;
    // The two buffers swap roles after each face, so the latest result is the one 'in' points to,
    // also after the sixth. An empty polygon passes through the remaining faces as empty.
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            clip_against(*in, *out, axis, sign, half[axis]);
            std::swap(in, out);
        }
    const polygon_t& polygon = *in;
    if (polygon.count < 3)
        return true;
    const size_t base = mesh.vertices.size();
    // Tested before anything is appended, so a refused triangle leaves no partial data behind.
    // With 65530 vertices present, four more fit and five do not.
    if (base + polygon.count >= vertex_limit) {
        log_error("[projected_decal_builder_t::operator()] Decal index overflow!");
        return false;
    }
    // Five points give the triangles (0, 1, 2), (0, 2, 3) and (0, 3, 4), which keep the winding of
    // the source triangle.
    for (uint32_t k = 2; k < polygon.count; ++k) {
        mesh.indices.push_back(uint16_t(base));
        mesh.indices.push_back(uint16_t(base + k - 1));
        mesh.indices.push_back(uint16_t(base + k));
    }
    for (uint32_t k = 0; k < polygon.count; ++k) {
        const vec3_t& local = polygon.points[k];
        const vec3_t world = quat_rotate_vector(rotation, local) + centre;
        decal_vertex_t vertex{};
        vertex.position[0] = world.x;
        vertex.position[1] = world.y;
        vertex.position[2] = world.z;
        vertex.color = 0xFFFFFFFFu;
        // Local y plays no part, so the texture is projected straight along the vertical and
        // stretches on steep triangles.
        vertex.tex_coord[0] = local.x * su + ou;
        vertex.tex_coord[1] = local.z * sv + ov;
        mesh.vertices.push_back(vertex);
    }
    return true;
}

void set_projected_decal_builder(projected_decal_builder_t* replacement)
{
    builder = replacement ? replacement : &default_builder;
}

projected_decal_builder_t& current_projected_decal_builder() { return *builder; }

}  // namespace zarel
