// The k-DOP tree resource: a ".btr" file's tree of boxes, loaded into one
// block of its item. Nodes follow each other in pre-order, each starting on
// a 4-byte boundary: an inner node is one kdop_bounds_t (its two words the
// children), a leaf the same record with null children, a u16 entry count
// padded to 4 bytes and its u32 entries. The records hold pointers but are
// only 4-aligned, so they are read and written by copy (node_bounds and the
// other readers below).
//
// The block moves with the memory manager's compaction: before_move shifts
// every child pointer by the distance moved.
#pragma once

#include <cstdint>
#include <memory>

#include "gamesup/resource/gamesup_resource.h"
#include "system/resource_loader_set.h"
#include "zlcore/math/kdop_bounds.h"

namespace zarel {

constexpr uint32_t kdop_inner_size = uint32_t(sizeof(kdop_bounds_t));
constexpr uint32_t kdop_leaf_size(uint32_t count) { return kdop_inner_size + 4 + 4 * count; }
// A file nested deeper than this is refused.
constexpr uint32_t kdop_max_depth = 4096;

class kdop_u : public gamesup_resource_u {
    ZL_UNIT_CLASS(kdop_u, gamesup_resource_u)

    // The size pass and the build pass over the whole file read into scratch
    // memory; a file whose tree runs past its end, or nests too deeply, is
    // refused.
    bool load() override;
    void before_move(void* old_address, void* new_address) override;

    // The first node of the resident block, null when there is none.
    const void* get_root();

    static kdop_bounds_t node_bounds(const void* node);
    static bool is_leaf(const void* node);
    // Child 0 or 1 of an inner node.
    static const void* child(const void* node, uint32_t which);
    static uint16_t leaf_count(const void* leaf);
    static uint32_t leaf_entry(const void* leaf, uint32_t index);
};

// The extension record binding ".btr" to kdop_u.
std::unique_ptr<extension_loader_set_t> make_kdop_loader(memory_manager_t* manager);

}  // namespace zarel
