/*
 * Cuts a ground quad to a band of distances, gathers the pattern points over a cell and lifts them
 * onto its surface. The shared state is the placer: a caller fills corners, wrap_size and
 * side_flag first, then collect_pattern_points replaces points, tile_x and tile_z. It takes a
 * coarse set from the pattern index by bounds and leaves the exact test to quad_point_height,
 * which ends in triangle_height.
 */
#include "gamesup/segment/vegetation_placer.h"

#include <cmath>

#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_geometry.h"
#include "gamesup/segment/vegetation_pattern.h"
#include "system/log.h"
#include "zlcore/math/kdop_bounds.h"

namespace zarel {

namespace {

float distance_squared(const vec3_t& a, const vec3_t& b)
{
    const vec3_t d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

vec3_t blend(const vec3_t& to, const vec3_t& from, float t) { return to * t + from * (1.0f - t); }

// Plan-view barycentric test of p against (a, b, c); s weighs b, t weighs c.
bool triangle_height(const vec3_t& a, const vec3_t& b, const vec3_t& c, vec3_t& p)
{
    const float bx = b.x - a.x, bz = b.z - a.z;
    const float cx = c.x - a.x, cz = c.z - a.z;
    const float px = p.x - a.x, pz = p.z - a.z;
    // The signed area term, so s and t come out the same for either winding. In x and z, with a
    // (0, 0), b (4, 0), c (0, 4) and p (1, 1), det is 16 and s and t are both 0.25.
    const float det = bx * cz - bz * cx;
    if (det == 0.0f || !std::isfinite(det))
        return false;
    const float s = (px * cz - pz * cx) / det;
    const float t = (bx * pz - bz * px) / det;
    // The negated form also refuses weights that are not numbers; p.y is left untouched on
    // refusal.
    if (!(s >= 0.0f && t >= 0.0f && s + t <= 1.0f))
        return false;
    p.y = a.y + (b.y - a.y) * s + (c.y - a.y) * t;
    return true;
}

}  // namespace

vegetation_placer_t::vegetation_placer_t(uint32_t corners) : corner_count(corners == 3 ? 3u : 4u)
{
    mt_random_t::seed(random, first_seed);
}

bool vegetation_placer_t::room_for_instance(uint32_t item_index)
{
    if (instances.size() < instance_limit)
        return true;
    if (!limit_reached)
        log_error("[segment] Item %u would place more than %u plants; the rest are left out.", item_index,
                  instance_limit);
    limit_reached = true;
    return false;
}

int32_t clip_quad_to_band(uint32_t column, const vec3_t& origin, vec3_t corners[4], const segment_vertex_t* row,
                          uint32_t stride, const vec3_t& edge_a, const vec3_t& edge_b, float band_min, float band_max)
{
    corners[0] = origin + row[column].position;
    corners[1] = origin + row[column + stride].position;
    corners[2] = origin + row[column + 1].position;
    corners[3] = origin + row[column + stride + 1].position;
    const float d0 = distance_squared(edge_a, corners[0]);
    const float d1 = distance_squared(edge_b, corners[1]);
    const float d2 = distance_squared(edge_a, corners[2]);
    const float d3 = distance_squared(edge_b, corners[3]);
    if (band_max < d0 || band_max < d1)
        return -1;
    // Once this test and the one above are passed, no cut below divides by zero. With d0 4, d2 36
    // and band_min 16 the weight is 12 / 32 = 0.375, so between points 2 m and 6 m out the cut
    // falls at 3.5 m.
    if (band_min > d2 || d3 < band_min)
        return 1;
    // Every cut weighs the distances as they were before any cut.
    if (d0 < band_min)
        corners[0] = blend(corners[2], corners[0], (band_min - d0) / (d2 - d0));
    if (d1 < band_min)
        corners[1] = blend(corners[3], corners[1], (band_min - d1) / (d3 - d1));
    if (band_max < d2)
        corners[2] = blend(corners[2], corners[0], (band_max - d0) / (d2 - d0));
    if (band_max < d3)
        corners[3] = blend(corners[3], corners[1], (band_max - d1) / (d3 - d1));
    return 0;
}

void collect_pattern_points(vegetation_placer_t& placer)
{
    placer.points.clear();
    const float wrap = placer.wrap_size;
    const vegetation_pattern_index_t& pattern = vegetation_pattern_index();
    if (!(wrap > 0.0f) || !std::isfinite(wrap) || pattern.empty())
        return;
    vec3_t local[4];
    float tile_x = 1e10f, tile_z = 1e10f;
    for (uint32_t i = 0; i < placer.corner_count; ++i) {
        local[i] = {placer.corners[i].x / wrap, 0.0f, placer.corners[i].z / wrap};
        tile_x = std::fmin(tile_x, std::floor(local[i].x));
        tile_z = std::fmin(tile_z, std::floor(local[i].z));
    }
    placer.tile_x = tile_x;
    placer.tile_z = tile_z;
    // The cell is shifted to start in tile 0 of the tiled pattern. At a wrap of 10 m, x from 23 to
    // 31 becomes 2.3 to 3.1, the tile is 2 and the bound spans 0.3 to 1.1; a pattern point at 0.5
    // returns to 25 m.
    kdop_bounds_t bound;
    for (uint32_t i = 0; i < placer.corner_count; ++i)
        kdop_bounds_t::add_point(bound, {local[i].x - tile_x, 0.0f, local[i].z - tile_z});
    pattern.for_each_inside(bound, [&](const vec3_t& p) {
        vec3_t world{(tile_x + p.x) * wrap, 0.0f, (tile_z + p.z) * wrap};
        if (quad_point_height(placer, world))
            placer.points.push_back(world);
    });
}

bool quad_point_height(const vegetation_placer_t& placer, vec3_t& point)
{
    const vec3_t* c = placer.corners;
    if (placer.corner_count == 3)
        return triangle_height(c[0], c[1], c[2], point);
    // The plan-view normal of the diagonal c1-c2 picks the triangle.
    float nx = -(c[1].z - c[2].z);
    float nz = c[1].x - c[2].x;
    // The flag has to match the way the corners run: with the wrong sign, a point inside the quad
    // is tested against the triangle across the diagonal and refused.
    if (placer.side_flag) {
        nx = -nx;
        nz = -nz;
    }
    const float side = nx * (point.x - c[1].x) + nz * (point.z - c[1].z);
    return triangle_height(side <= 0.0f ? c[0] : c[3], c[1], c[2], point);
}

uint32_t segment_ground_shade_colour(const segment_t& segment, const vec3_t& world)
{
    const float shade = segment_shade(segment, world - segment.origin_metres);
    // A shade of 0.5 gives 127.5, which rounds to 128 and so to 0x808080.
    const uint32_t g = uint32_t(std::lround(shade * 255.0f)) & 0xFFu;
    return g << 16 | g << 8 | g;
}

}  // namespace zarel
