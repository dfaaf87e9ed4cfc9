// Sets of triangles gathered from segment pieces, for the shadows and decals
// that are projected onto them. A subheap keeps one piece's vertex positions
// and 16-bit index list where they are (it owns neither) and a box tree over
// its triangles; a heap holds up to 255 subheaps, one slot each, joined
// under a top tree whose leaves are the subheaps' own trees.
//
// A triangle is named by a reference (slot << 24) | t, t the position of
// its first index in the subheap's index list (0, 3, 6, ...).
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/management/box_tree_builder.h"
#include "zlcore/collections/adapter/array_adapter.h"
#include "zlcore/math/vec.h"

namespace zarel {

constexpr uint32_t triangle_reference(uint32_t slot, uint32_t first_index) { return slot << 24 | first_index; }
constexpr uint32_t triangle_reference_slot(uint32_t reference) { return reference >> 24; }
constexpr uint32_t triangle_reference_index(uint32_t reference) { return reference & 0xFFFFFF; }

struct triangle_subheap_t {
    // Nodes of a subheap's tree split down to boxes of 4 m or 4 triangles.
    static constexpr float minimum_size = 4.0f;
    static constexpr uint32_t minimum_count = 4;

    array_adapter_t<vec3_t> positions;
    // Three a triangle, into the positions.
    array_adapter_t<uint16_t> indices;
    // Leaves of triangle references; a leaf's 10-DOP is exactly its
    // triangles' (no margin).
    box_tree_t tree;
    int32_t slot = -1;  // -1 while free

    uint32_t triangle_count() const { return indices.count() / 3; }
    // The three corners of the triangle whose first index is at `first`;
    // an index outside the lists is a broken contract.
    void corners(uint32_t first, vec3_t out[3]) const;
};

class triangle_heap_t {
public:
    static constexpr uint32_t max_subheaps = 255;
    // The most triangles a subheap takes: the last one's first index still
    // fits the 24 bits of a reference.
    static constexpr uint32_t max_triangles = 0xFFFFFF / 3 + 1;

    triangle_heap_t() = default;
    triangle_heap_t(const triangle_heap_t&) = delete;
    triangle_heap_t& operator=(const triangle_heap_t&) = delete;

    // A subheap over every triangle of the index list, in the slot freed
    // last or else the next new one, and the top tree marked stale. False
    // with nothing stored when the slot array holds 255 already (its free
    // slots count too), when the index list is too long for a reference, or
    // when the tree cannot be built.
    bool add_subheap(const array_adapter_t<vec3_t>& positions, const array_adapter_t<uint16_t>& indices);
    // The owner gives a slot back: its tree goes, its number is the next one
    // taken, and the top tree goes at once (it links the freed tree). A slot
    // holding no subheap is a broken contract.
    void release_subheap(uint32_t slot);
    // Rebuilds the top tree over the subheaps that have a tree.
    void build_tree();
    // Everything goes: the subheaps' trees, the slots and the top tree.
    void destroy();

    // Whether build_tree is due before a query: a subheap came or went
    // since the top tree was built.
    bool dirty() const { return dirty_; }
    const box_tree_t& top_tree() const { return top_; }
    const std::vector<triangle_subheap_t>& subheaps() const { return subheaps_; }
    uint32_t triangle_count() const;

    // Every triangle reference of the leaves of the top tree (as last
    // built) whose 10-DOP overlaps the box, leaf by leaf. The triangles
    // themselves are not tested.
    template <typename Visit>
    void for_each_candidate(const kdop_bounds_t& box, Visit&& visit) const
    {
        box_tree_for_each_leaf(top_.root(), box, [&](const kdop_bounds_t& leaf) {
            const uint32_t count = box_tree_leaf_count(leaf);
            for (uint32_t i = 0; i < count; ++i)
                visit(box_tree_leaf_id(leaf, i));
        });
    }

private:
    std::vector<triangle_subheap_t> subheaps_;
    // Freed slot numbers; the last freed is taken first.
    std::vector<uint32_t> free_slots_;
    bool dirty_ = false;
    box_tree_t top_;
};

}  // namespace zarel
