// Where vegetation stands: a cell of ground (a terrain quad cut to a band of
// distances from the road edge, a median quad, a triangle of a model piece)
// takes the points of the fixed vegetation pattern that fall inside it, laid
// on world-aligned tiles of the wrap size. The pattern follows the world,
// not the cell, so neighbouring cells and segments continue it without seams
// or overlaps and a rebuilt cell gets the same points in the same order.
//
// Both vegetation builders (trees and the detail vegetation) place through
// one placer a job; choosing models, sizes and headings is theirs.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/segment/segment_data.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct segment_t;

// One placed plant, as the builders count and write it.
struct tree_info_t {
    // Into the build's model list (trees) or the detail template list.
    uint32_t model = 0;
    vec3_t position{};  // metres, from the segment origin
    vec3_t normal{};    // of the ground
    uint32_t colour = 0;  // 0xAARRGGBB
    float scale = 1.0f;
    bool near = false;
    // The model's own normals and colours are written instead of the
    // ground's.
    bool own_normals = false;
    bool own_colours = false;
    bool collision = false;
    float heading = 0.0f;  // degrees
};

// The most plants one build places: a scheme of a tiny wrap size on wide
// grids would otherwise ask for hundreds of millions.
constexpr uint32_t vegetation_instance_limit = 1u << 20;

struct vegetation_placer_t {
    // The seed of a placer just made; the builders seed again before each
    // scheme, side or piece.
    static constexpr uint32_t first_seed = 1953781;

    // A cell of 3 (triangles) or 4 corners (quads).
    explicit vegetation_placer_t(uint32_t corners);

    uint32_t corner_count = 4;
    // The current cell, world metres: on a quad c0 and c2 on the nearer row,
    // c0 and c1 on the side nearer the road.
    vec3_t corners[4]{};
    // The points of the current cell, world metres, in pattern order.
    std::vector<vec3_t> points;
    std::vector<tree_info_t> instances;
    // The tile of the current cell's first corner (set by the collection).
    float tile_x = 0.0f;
    float tile_z = 0.0f;
    float wrap_size = 1.0f;  // metres, the edge of one pattern tile
    // 1 turns the split of a quad's diagonal round: the grids whose rows
    // run the other way round (left side, median).
    uint8_t side_flag = 0;

    // The current scheme's settings.
    uint32_t first_model = 0;
    uint32_t model_count = 0;
    float size_min = 1.0f;  // scale factors
    float size_max = 1.0f;
    float near_distance = 0.0f;  // squared metres

    mt_random_t random;

    uint32_t instance_limit = vegetation_instance_limit;
    // Whether another plant may be placed; the first refusal is logged with
    // the item's index.
    bool room_for_instance(uint32_t item_index);
    bool limit_reached = false;
};

// The builders' draws: (next x count) >> 32, an index below the count; and
// (next >> 9) x 2^-23, a fraction in [0, 1).
inline uint32_t vegetation_pick(mt_random_t& random, uint32_t count)
{
    return uint32_t((uint64_t(mt_random_t::next(random)) * count) >> 32);
}
inline float vegetation_fraction(mt_random_t& random)
{
    return float(mt_random_t::next(random) >> 9) * (1.0f / 8388608.0f);
}

// The quad of column `column` between a grid row and the next (row: the
// row's first vertex; stride: vertices a row), in world metres (origin added),
// cut to the band of squared distances [band_min, band_max] from the road
// edge, whose points on the two rows are `edge_a` and `edge_b`. -1: the quad
// starts beyond the band (the rest of the row is too); 1: it ends before
// the band (skip it); 0: the corners hold the cut quad. The cuts weigh
// squared distances, so a cut edge lies nearer the road than the exact
// band radius.
int32_t clip_quad_to_band(uint32_t column, const vec3_t& origin, vec3_t corners[4], const segment_vertex_t* row,
                          uint32_t stride, const vec3_t& edge_a, const vec3_t& edge_b, float band_min,
                          float band_max);

// The placer's points become the pattern points inside its cell, raised
// onto it, in the pattern tree's order. A cell reaching more than three
// tiles past its first gets points in its first three only; a wrap size
// that is not a positive number gets none.
void collect_pattern_points(vegetation_placer_t& placer);

// Whether the point lies in the placer's cell in plan view (on an edge
// counts); its height is then set to the cell's there. A quad is split
// along c1-c2; a triangle of no area in plan view takes nothing.
bool quad_point_height(const vegetation_placer_t& placer, vec3_t& point);

// The ground's grey at a world point, as the terrain vertices there are
// shaded: 0x00gggggg (the builders add the alpha).
uint32_t segment_ground_shade_colour(const segment_t& segment, const vec3_t& world);

}  // namespace zarel
