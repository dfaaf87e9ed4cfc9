// Where plants may stand: a fixed pattern of 616 evenly spread points in the
// unit square (no two closer than 0.0101, even across its edges), laid on
// world-aligned tiles so that a rebuilt segment grows the same plants. The
// pattern tiled three by three is kept in one box tree while a map
// controller runs; the vegetation placers look up the points of a box in it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gamesup/management/box_tree_builder.h"
#include "zlcore/math/vec.h"

namespace zarel {

constexpr uint32_t vegetation_pattern_size = 616;
constexpr uint32_t vegetation_pattern_tile_count = 9;

// Points (x, 0, z) with 0 <= x, z < 1; the last is (0, 0, 0).
extern const vec3_t vegetation_pattern[vegetation_pattern_size];
// The tiles of the tree, in their order: (0, 0), (1, 0), (0, 1), (1, 1),
// (2, 0), (2, 1), (2, 2), (0, 2), (1, 2) in x and z.
extern const vec3_t vegetation_pattern_offsets[vegetation_pattern_tile_count];

// A point of the tree: (tile << 24) | point, at pattern point + tile offset.
constexpr uint32_t vegetation_pattern_id(uint32_t tile, uint32_t point) { return tile << 24 | point; }
vec3_t vegetation_pattern_point(uint32_t id);

// (Re)builds the tree over the 9 x 616 points, freeing the one before; a
// leaf holds one point, or points closer than a millimetre. The look-up
// below is built from it with it, and freed with it.
void vegetation_pattern_tree_build();
void vegetation_pattern_tree_free();
// Empty while no controller holds it.
const box_tree_t& vegetation_pattern_tree();

// The tree's points filed by squares of an eighth of a tile, each with its
// place in the order a walk of the tree meets them. A placer's cell covers
// a few squares: reading them and taking what they hold in walk order finds
// the points a walk finds in the same order, without walking thousands of
// one-point leaves.
class vegetation_pattern_index_t {
public:
    static constexpr uint32_t squares_per_tile = 8;
    static constexpr uint32_t squares = 3 * squares_per_tile;  // a side
    static constexpr uint32_t capacity = vegetation_pattern_tile_count * vegetation_pattern_size;

    // The point and its five 10-DOP axes, as kdop_bounds_t::add_point
    // measures them.
    struct point_t {
        float axes[5];
        vec3_t at;
    };

    bool empty() const { return points_.empty(); }
    // Made from the tree's walk; empty for an empty tree.
    void build(const box_tree_t& tree);
    void clear();

    // found(point) for every pattern point inside the bounds on all five
    // axes (on a face counts), in the walk's order: the points the walk of
    // the bounds meets whose leaves test them inside.
    template <typename Found>
    void for_each_inside(const kdop_bounds_t& bounds, Found&& found) const;

private:
    // The squares a coordinate range covers, [first, last]; none when last
    // is below first. A bound that is not a number covers every square, as
    // it overlaps every node of the tree.
    static int32_t first_square(float minimum);
    static int32_t last_square(float maximum);

    std::vector<point_t> points_;  // in walk order
    std::vector<uint32_t> square_starts_;  // squares x squares + 1, into ranks_
    std::vector<uint16_t> ranks_;  // walk order of each square's points
};

const vegetation_pattern_index_t& vegetation_pattern_index();

template <typename Found>
void vegetation_pattern_index_t::for_each_inside(const kdop_bounds_t& bounds, Found&& found) const
{
    if (points_.empty())
        return;
    const int32_t x0 = first_square(bounds.minima[0]), x1 = last_square(bounds.maxima[0]);
    const int32_t z0 = first_square(bounds.minima[2]), z1 = last_square(bounds.maxima[2]);
    // The walk order of the points inside, as bits: read back in order.
    constexpr uint32_t words = (capacity + 63) / 64;
    uint64_t inside[words] = {};
    uint32_t lowest = words, highest = 0;
    for (int32_t z = z0; z <= z1; ++z) {
        for (int32_t x = x0; x <= x1; ++x) {
            const uint32_t square = uint32_t(z) * squares + uint32_t(x);
            for (uint32_t k = square_starts_[square]; k < square_starts_[square + 1]; ++k) {
                const uint32_t rank = ranks_[k];
                const float* axes = points_[rank].axes;
                bool in = true;
                for (int i = 0; i < 5; ++i)
                    in &= !(axes[i] < bounds.minima[i] || axes[i] > bounds.maxima[i]);
                if (!in)
                    continue;
                inside[rank >> 6] |= uint64_t(1) << (rank & 63);
                lowest = std::min(lowest, rank >> 6);
                highest = std::max(highest, rank >> 6);
            }
        }
    }
    for (uint32_t w = lowest; w <= highest && w < words; ++w)
        for (uint64_t bits = inside[w]; bits; bits &= bits - 1)
            found(points_[w * 64 + uint32_t(__builtin_ctzll(bits))].at);
}

}  // namespace zarel
