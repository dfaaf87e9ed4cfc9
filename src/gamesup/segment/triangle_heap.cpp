/*
 * Keeps triangles in a two-level box tree: every added piece gets its own tree over its triangles,
 * and a top tree joins the roots of those trees. Adding a piece builds its tree at once but only
 * marks the top tree as due; build_tree then makes the top tree from the subheaps present. The top
 * tree points straight at the subheaps' roots instead of copying them, so releasing a subheap also
 * drops the top tree. Triangle references carry the slot number of their subheap, so a slot keeps
 * its place and is reused after a release.
 */
#include "gamesup/segment/triangle_heap.h"

#include <new>

#include "system/log.h"

namespace zarel {

namespace {

// A subheap's leaf: its count, its triangle references, and the 10-DOP of
// exactly its triangles' corners.
kdop_bounds_t* write_triangle_leaf(const box_tree_entry_t* entries, uint32_t count, void* memory, void* user)
{
    const triangle_subheap_t& subheap = *static_cast<const triangle_subheap_t*>(user);
    auto* leaf = new (memory) kdop_bounds_t;
    vec3_t corners[3];
    for (uint32_t i = 0; i < count; ++i) {
        // The entry's id holds slot and index together. The subheap is already known from `user`,
        // so only the index part is needed.
        subheap.corners(triangle_reference_index(entries[i].id), corners);
        for (const vec3_t& corner : corners)
            kdop_bounds_t::add_point(*leaf, corner);
    }
    box_tree_write_leaf_ids(leaf, entries, count);
    return leaf;
}

// The top tree's leaves are the subheaps' roots, linked in place. A leaf
// that holds several (roots whose boxes are the same point) becomes a chain
// of inner nodes over them, so every root is reached.
const kdop_bounds_t* root_of(const box_tree_entry_t& entry, const void* user)
{
    const auto& subheaps = *static_cast<const std::vector<triangle_subheap_t>*>(user);
    return subheaps[entry.id].tree.root();
}

uint32_t subheap_roots_size(const box_tree_entry_t*, uint32_t count, void*)
{
    // Joining n roots takes n - 1 inner nodes. A single root needs no memory, as it is linked
    // directly.
    return (count - 1) * box_tree_inner_size;
}

kdop_bounds_t* link_subheap_roots(const box_tree_entry_t* entries, uint32_t count, void* memory, void* user)
{
    const kdop_bounds_t* linked = root_of(entries[count - 1], user);
    auto* chain = static_cast<kdop_bounds_t*>(memory);
    // Builds the chain from its end: for roots A, B and C, node 1 joins B and C, then node 0 joins
    // A and node 1 and is returned. With one root the loop does not run and that root itself is
    // returned.
    for (uint32_t i = count - 1; i-- > 0;) {
        auto* inner = new (chain + i) kdop_bounds_t;
        const kdop_bounds_t* first = root_of(entries[i], user);
        inner->words[0] = const_cast<kdop_bounds_t*>(first);
        inner->words[1] = const_cast<kdop_bounds_t*>(linked);
        kdop_bounds_t::add_bounds(*inner, *first);
        kdop_bounds_t::add_bounds(*inner, *linked);
        linked = inner;
    }
    return const_cast<kdop_bounds_t*>(linked);
}

}  // namespace

// The memory is requested in units of box_tree_inner_size but addressed as `chain + i`, so both
// sizes must agree.
static_assert(box_tree_inner_size == sizeof(kdop_bounds_t), "the chain of roots is an array of records");

// `first` is a position in the index array, not a triangle number: triangle 5 starts at 15.
void triangle_subheap_t::corners(uint32_t first, vec3_t out[3]) const
{
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = positions[indices[first + k]];
}

bool triangle_heap_t::add_subheap(const array_adapter_t<vec3_t>& positions, const array_adapter_t<uint16_t>& indices)
{
    if (subheaps_.size() >= max_subheaps)
        return false;
    if (indices.count() / 3 > max_triangles) {
        log_error("[segment] A piece of %u triangles is too large to take shadows: it is left out.",
                  indices.count() / 3);
        return false;
    }
    const bool reused = !free_slots_.empty();
    // The free slot is only looked at here and taken off the list after the tree is built, so a
    // failed build leaves the heap unchanged.
    const uint32_t slot = reused ? free_slots_.back() : uint32_t(subheaps_.size());

    triangle_subheap_t subheap;
    subheap.positions = positions;
    subheap.indices = indices;
    subheap.slot = int32_t(slot);
    box_tree_builder_t builder;
    builder.minimum_size = triangle_subheap_t::minimum_size;
    builder.minimum_count = triangle_subheap_t::minimum_count;
    builder.leaf_writer = write_triangle_leaf;
    // The leaf writer reads positions and indices through this pointer during build, so both are
    // set before it runs.
    builder.user_data = &subheap;
    const uint32_t triangle_indices = subheap.triangle_count() * 3;
    builder.reserve(triangle_indices / 3);
    vec3_t corners[3];
    for (uint32_t t = 0; t < triangle_indices; t += 3) {
        subheap.corners(t, corners);
        box_tree_entry_t entry;
        entry.id = triangle_reference(slot, t);
        entry.minimum = corners[0];
        entry.maximum = corners[0];
        for (const vec3_t& corner : {corners[1], corners[2]}) {
            vec3_min_assign(entry.minimum, corner);
            vec3_max_assign(entry.maximum, corner);
        }
        // The centre of the box, which is not in general the triangle's centroid.
        entry.centre = (entry.minimum + entry.maximum) * 0.5f;
        builder.add(entry);
    }
    if (!builder.build(subheap.tree))
        return false;

    if (reused) {
        free_slots_.pop_back();
        subheaps_[slot] = std::move(subheap);
    } else {
        subheaps_.push_back(std::move(subheap));
    }
    dirty_ = true;
    return true;
}

void triangle_heap_t::release_subheap(uint32_t slot)
{
    // A negative slot field marks an entry that holds nothing, so a second release of the same
    // slot stops here instead of listing it as free twice.
    if (slot >= subheaps_.size() || subheaps_[slot].slot < 0)
        ZL_FATAL("A triangle subheap slot that holds no subheap was released.");
    triangle_subheap_t& subheap = subheaps_[slot];
    // The entry is emptied but not erased, because erasing it would shift later subheaps away from
    // the slot numbers in their triangle references.
    subheap = triangle_subheap_t{};
    free_slots_.push_back(slot);
    // The top tree still links to the released root, so it is freed right away and not only at the
    // next build_tree.
    top_.free();
    dirty_ = true;
}

void triangle_heap_t::build_tree()
{
    box_tree_builder_t builder;
    builder.minimum_size = 0.0f;
    builder.minimum_count = 1;
    builder.leaf_size = subheap_roots_size;
    builder.leaf_writer = link_subheap_roots;
    builder.user_data = &subheaps_;
    for (const triangle_subheap_t& subheap : subheaps_) {
        const kdop_bounds_t* root = subheap.tree.root();
        // Released slots have no root and are left out.
        if (!root)
            continue;
        box_tree_entry_t entry;
        // The slot equals the subheap's position in the vector, which root_of relies on when it
        // turns the id back into a root.
        entry.id = uint32_t(subheap.slot);
        entry.minimum = {root->minima[0], root->minima[1], root->minima[2]};
        entry.maximum = {root->maxima[0], root->maxima[1], root->maxima[2]};
        entry.centre = (entry.minimum + entry.maximum) * 0.5f;
        builder.add(entry);
    }
    // A top tree that cannot be had stays due.
    dirty_ = !builder.build(top_);
}

void triangle_heap_t::destroy()
{
    // The top tree goes first, as it points into the subheaps' trees. An empty heap has nothing to
    // rebuild, hence the cleared flag.
    top_.free();
    subheaps_.clear();
    free_slots_.clear();
    dirty_ = false;
}

uint32_t triangle_heap_t::triangle_count() const
{
    uint32_t count = 0;
    for (const triangle_subheap_t& subheap : subheaps_)
        count += subheap.triangle_count();
    return count;
}

}  // namespace zarel
