// The cracks of a road with the cracks flag: pairs of 4 m squares from a
// 2 x 2 atlas, strewn along the road on the main thread once the mesh job
// is done, the same on every rebuild.
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/road_builders.h"
#include "gamesup/segment/road_geometry.h"
#include "gamesup/segment/segment_builders.h"
#include "zlcore/math/mt_random.h"

namespace zarel {

namespace {

// Edge length in metres of one crack's square; road_build_cracks uses it both across and along the
// road.
constexpr float crack_size = 4.0f;

struct corner_t {
    float u;
    float v;
};

// Each cell lists its corners as low u with low v, low u with high v, high u with low v, high u
// with high v. This is the order of the corner points in road_build_cracks, so unrotated v grows
// away from the centre line and u along the road.
constexpr corner_t atlas[4][4] = {
    {{0.0f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 0.5f}},
    {{0.5f, 0.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}, {1.0f, 0.5f}},
    {{0.0f, 0.5f}, {0.0f, 1.0f}, {0.5f, 0.5f}, {0.5f, 1.0f}},
    {{0.5f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.5f}, {1.0f, 1.0f}},
};
// Each row is a turn of 0, 90, 180 or 270 degrees and never a mirror image: row 1 sends corners 0,
// 1, 3, 2 to 1, 3, 2, 0, once round the square.
constexpr uint32_t rotations[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}, {2, 0, 3, 1}};

// The shift leaves 23 bits, which a float holds exactly, so the result runs from 0 up to but not
// including 1.
float unit(mt_random_t& generator) { return float(mt_random_t::next(generator) >> 9) * (1.0f / 8388608.0f); }

// Scales the draw to 0..3 by its top two bits.
uint32_t quarter(mt_random_t& generator) { return uint32_t((uint64_t(mt_random_t::next(generator)) * 4) >> 32); }

}  // namespace

void road_build_cracks(segment_t& segment, const road_build_data_t& data)
{
    const core_road_item_u* road = data.road;
    if (!road || !(road->item_flags & ROAD_cracks) || data.crack_piece == -1) {
        // The flag is written on both paths, so a rebuild without cracks drops one set earlier.
        segment.flags &= ~uint32_t(SEGF_cracks);
        return;
    }
    segment.flags |= SEGF_cracks;
    segment_data_t& piece = segment.pieces[uint32_t(data.crack_piece)];
    const uint32_t steps = data.steps;
    const bool half = road->item_flags & ROAD_half_step;
    const float amplitude = (half ? 0.1f : 0.35f) / float(steps);
    const uint32_t spacing = half ? 4 : 2;
    // The start row makes the number of pairs steps / spacing rounded down: 8 steps give rows 0,
    // 2, 4, 6 and 7 steps give rows 1, 3, 5. With half steps, 10 steps give rows 3 and 7.
    const uint32_t first = half ? ((steps & 3) ? 3 : 0) : ((steps & 1) ? 1 : 0);
    mt_random_t generator;
    // The seed depends on the item alone, so the number and order of draws below decide every
    // later crack; an added or moved draw shifts them all.
    mt_random_t::seed(generator, segment_random_seed(data.item_index));
    // Starting one amplitude ahead keeps a backward jitter from falling before the start row: with
    // 10 full steps the first pair lies at t = 0, 0.035 or 0.07.
    float along = amplitude + float(first) / float(steps);
    const float advance = float(spacing) / float(steps);
    uint32_t written = 0;
    for (uint32_t k = first; k < steps; k += spacing, along += advance) {
        // The crack row lies on its own row's surface, blends and all.
        const road_cross_section_t section = road_cross_section_at(data.section, k, steps);
        for (int crack = 0; crack < 2; ++crack) {
            const bool right = crack == 0;
            if ((written + 1) * 4 > piece.vertices.count())
                ZL_FATAL("Index outside array boundaries.");
            // About 30% of the cracks stay put, 21% move forward and 49% move back.
            float jitter = 0.0f;
            if (unit(generator) <= 0.7f)
                jitter = unit(generator) < 0.3f ? amplitude : -amplitude;
            const road_row_t row = road_row_at(section, along + jitter);
            // The left side vector is mirrored, so lateral distances grow outwards on both halves.
            const vec3_t side = right ? row.side : vec3_t{0.0f, 0.0f, 0.0f} - row.side;
            const vec3_t base =
                row.point + vec3_t{0.0f, right ? section.height_right : section.height_left, 0.0f};
            const uint32_t q = quarter(generator);
            const float half_width = right ? section.size_right : section.size_left;
            // On a half at least 4 m wide, the subtracted crack size keeps the outer edge within
            // the half.
            const float lateral = section.offset + unit(generator) * (half_width - crack_size);
            const uint32_t rotation = quarter(generator);
            const vec3_t corners[4] = {base + side * lateral, base + side * (lateral + crack_size),
                                       base + row.tangent * crack_size + side * lateral,
                                       base + row.tangent * crack_size + side * (lateral + crack_size)};
            const uint32_t b = written * 4;
            for (uint32_t j = 0; j < 4; ++j) {
                const corner_t& uv = atlas[q][rotations[rotation][j]];
                const uint32_t g = road_shade_byte(segment, corners[j]);
                road_put_vertex(piece.vertices[b + j], corners[j], row.normal, 0xFF000000u | g << 16 | g << 8 | g,
                                uv.u, uv.v);
            }
            // Mirroring the side vector would turn the left triangles over, so their winding is
            // swapped to face the same way as the right ones.
            const uint16_t right_winding[6] = {0, 2, 1, 1, 2, 3};
            const uint16_t left_winding[6] = {0, 1, 2, 2, 1, 3};
            const uint16_t* winding = right ? right_winding : left_winding;
            for (uint32_t i = 0; i < 6; ++i)
                piece.indices[written * 6 + i] = uint16_t(b + winding[i]);
            ++written;
        }
    }
}

}  // namespace zarel
