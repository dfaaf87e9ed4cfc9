/*
 * Repeats a fixed pattern of points over a block of three by three unit tiles and makes it
 * searchable in two ways. The build puts every tiled point into a box tree under an id that holds
 * its tile and point number. It then walks the finished tree to fill an index, which sorts the
 * same points into a grid of squares but remembers their order in the walk. Both live in this
 * file's statics, so they are empty until built and are freed together.
 */
#include "gamesup/segment/vegetation_pattern.h"

#include <algorithm>
#include <new>

#include "system/log.h"

namespace zarel {

namespace {

// Leaves shrink to the points themselves: a millimetre or a single point.
constexpr float leaf_size = 0.001f;
constexpr uint32_t leaf_count = 1;

box_tree_t pattern_tree;
vegetation_pattern_index_t pattern_index;

// A leaf's 10-DOP is exactly its points'.
kdop_bounds_t* write_point_leaf(const box_tree_entry_t* entries, uint32_t count, void* memory, void*)
{
    auto* leaf = new (memory) kdop_bounds_t;
    for (uint32_t i = 0; i < count; ++i)
        kdop_bounds_t::add_point(*leaf, entries[i].centre);
    box_tree_write_leaf_ids(leaf, entries, count);
    return leaf;
}

}  // namespace

// The tile number in an id is a position in this table, so reordering the rows changes which point
// an existing id names.
const vec3_t vegetation_pattern_offsets[vegetation_pattern_tile_count] = {
    {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 0.0f},
    {2.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 2.0f},
};

// The top 8 bits are the tile and the low 24 the point: 0x02000005 is point 5 of tile 2, moved by
// 1 along z.
vec3_t vegetation_pattern_point(uint32_t id)
{
    const uint32_t tile = id >> 24;
    const uint32_t point = id & 0xFFFFFF;
    if (tile >= vegetation_pattern_tile_count || point >= vegetation_pattern_size)
        ZL_FATAL("A vegetation pattern id outside the tiled pattern.");
    return vegetation_pattern[point] + vegetation_pattern_offsets[tile];
}

void vegetation_pattern_tree_build()
{
    box_tree_builder_t builder;
    builder.minimum_size = leaf_size;
    builder.minimum_count = leaf_count;
    builder.leaf_writer = write_point_leaf;
    builder.reserve(vegetation_pattern_tile_count * vegetation_pattern_size);
    for (uint32_t tile = 0; tile < vegetation_pattern_tile_count; ++tile) {
        for (uint32_t point = 0; point < vegetation_pattern_size; ++point) {
            const vec3_t at = vegetation_pattern[point] + vegetation_pattern_offsets[tile];
            builder.add({vegetation_pattern_id(tile, point), at, at, at});
        }
    }
    if (!builder.build(pattern_tree))
        log_error("[segment] The vegetation pattern tree cannot be built: plants will not be placed.");
    pattern_index.build(pattern_tree);
}

void vegetation_pattern_tree_free()
{
    pattern_tree.free();
    pattern_index.clear();
}

const box_tree_t& vegetation_pattern_tree() { return pattern_tree; }

const vegetation_pattern_index_t& vegetation_pattern_index() { return pattern_index; }

void vegetation_pattern_index_t::clear()
{
    points_.clear();
    square_starts_.clear();
    ranks_.clear();
}

// Rounds down to the square holding the minimum. The negated test also sends a value that is not a
// number to 0, before the cast could meet it.
int32_t vegetation_pattern_index_t::first_square(float minimum)
{
    const float at = minimum * float(squares_per_tile);
    if (!(at > 0.0f))
        return 0;
    return at < float(squares - 1) ? int32_t(at) : int32_t(squares - 1);
}

// A maximum below the pattern gives -1, so a loop from first_square runs over nothing; the sign is
// tested before the cast, which would round -0.5 to 0. A value that is not a number gives the last
// square, so such a range covers the whole grid.
int32_t vegetation_pattern_index_t::last_square(float maximum)
{
    const float at = maximum * float(squares_per_tile);
    if (!(at < float(squares - 1)))
        return int32_t(squares - 1);
    return at < 0.0f ? -1 : int32_t(at);
}

void vegetation_pattern_index_t::build(const box_tree_t& tree)
{
    clear();
    if (tree.empty())
        return;
    // Every node overlaps a bound that is not a number, so this walk meets
    // every leaf a narrower walk could meet, in the same order.
    kdop_bounds_t everything;
    for (int i = 0; i < 5; ++i)
        everything.minima[i] = everything.maxima[i] = __builtin_nanf("");
    std::vector<uint32_t> square_of;
    box_tree_for_each_leaf(tree.root(), everything, [&](const kdop_bounds_t& leaf) {
        for (uint32_t e = 0; e < box_tree_leaf_count(leaf) && points_.size() < capacity; ++e) {
            point_t& point = points_.emplace_back();
            point.at = vegetation_pattern_point(box_tree_leaf_id(leaf, e));
            const vec3_t& p = point.at;
            // Worked out once for each point: (1, 0, 2) gives 1, 0, 2, 1.5 and -0.5.
            const float axes[5] = {p.x, p.y, p.z, (p.z + p.x) * 0.5f, (p.x - p.z) * 0.5f};
            std::copy(axes, axes + 5, point.axes);
            // Pattern points lie in [0, 3) on both axes.
            const uint32_t x = std::min(uint32_t(std::max(p.x, 0.0f) * float(squares_per_tile)), squares - 1);
            const uint32_t z = std::min(uint32_t(std::max(p.z, 0.0f) * float(squares_per_tile)), squares - 1);
            square_of.push_back(z * squares + x);
        }
    });
    // A counting sort. Counts go one entry late, so the running sum leaves square s with the ranks
    // from square_starts_[s] up to square_starts_[s + 1]: counts of 2, 0 and 3 give starts 0, 2,
    // 2, 5.
    square_starts_.assign(squares * squares + 1, 0);
    for (uint32_t square : square_of)
        ++square_starts_[square + 1];
    for (uint32_t s = 0; s < squares * squares; ++s)
        square_starts_[s + 1] += square_starts_[s];
    ranks_.resize(points_.size());
    // The next free place in each square. Ranks are handed out in rising order, so within a square
    // they keep the order of the tree walk.
    std::vector<uint32_t> next(square_starts_.begin(), square_starts_.end() - 1);
    for (uint32_t rank = 0; rank < square_of.size(); ++rank)
        ranks_[next[square_of[rank]]++] = uint16_t(rank);
}

}  // namespace zarel
