#include "gamesup/segment/vegetation_pattern.h"

#include <new>

#include "system/log.h"

namespace zarel {

namespace {

// Leaves shrink to the points themselves: a millimetre or a single point.
constexpr float leaf_size = 0.001f;
constexpr uint32_t leaf_count = 1;

box_tree_t pattern_tree;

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

const vec3_t vegetation_pattern_offsets[vegetation_pattern_tile_count] = {
    {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 0.0f},
    {2.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 2.0f},
};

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
}

void vegetation_pattern_tree_free() { pattern_tree.free(); }

const box_tree_t& vegetation_pattern_tree() { return pattern_tree; }

}  // namespace zarel
