// Flat bounding-volume trees over boxed entries. The builder splits its
// entries recursively by the split chooser and writes every node into one
// buffer: a node first, then its second child's subtree, then its first
// child's. Nodes are kdop_bounds_t records whose two words are the children;
// a leaf has none and goes on with a 16-bit entry count, two bytes of
// padding and the entries' 32-bit ids. Records start 8-aligned, because the
// child words are pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zlcore/math/aabox.h"
#include "zlcore/math/kdop_bounds.h"

namespace zarel {

struct box_tree_entry_t {
    uint32_t id = 0;
    vec3_t centre{};
    vec3_t minimum{};
    vec3_t maximum{};
};

// A leaf's count is 16-bit: a leaf never holds more entries than this.
constexpr uint32_t box_tree_leaf_capacity = 0xFFFF;
constexpr uint32_t box_tree_inner_size = sizeof(kdop_bounds_t);
// The default leaf: the record, the count and its padding, the ids.
constexpr uint32_t box_tree_leaf_size(uint32_t count)
{
    return count ? uint32_t(sizeof(kdop_bounds_t)) + 4 + 4 * count : uint32_t(sizeof(kdop_bounds_t));
}

// Reading the nodes of a written tree.
inline bool box_tree_is_leaf(const kdop_bounds_t& node) { return node.words[0] == nullptr; }
inline const kdop_bounds_t* box_tree_first_child(const kdop_bounds_t& node)
{
    return static_cast<const kdop_bounds_t*>(node.words[0]);
}
inline const kdop_bounds_t* box_tree_second_child(const kdop_bounds_t& node)
{
    return static_cast<const kdop_bounds_t*>(node.words[1]);
}
uint16_t box_tree_leaf_count(const kdop_bounds_t& leaf);
uint32_t box_tree_leaf_id(const kdop_bounds_t& leaf, uint32_t index);
// Writes a default leaf's count and ids after the record at `leaf`.
void box_tree_write_leaf_ids(kdop_bounds_t* leaf, const box_tree_entry_t* entries, uint32_t count);

// Calls leaf(node) for every leaf below the root (null: none) whose volume
// overlaps the query, first children first; a node disjoint from the query
// is skipped with its subtree. The waiting nodes sit in a stack on the
// machine stack, and the walk goes one call deeper only when it is full, so
// no walk allocates and none recurses per level.
template <typename Leaf>
void box_tree_for_each_leaf(const kdop_bounds_t* root, const kdop_bounds_t& query, Leaf&& leaf)
{
    constexpr uint32_t stack_size = 64;
    const kdop_bounds_t* waiting[stack_size];
    uint32_t top = 0;
    const kdop_bounds_t* node = root;
    while (node) {
        if (kdop_bounds_t::overlap(query, *node)) {
            if (box_tree_is_leaf(*node)) {
                leaf(*node);
            } else {
                const kdop_bounds_t* first = box_tree_first_child(*node);
                const kdop_bounds_t* second = box_tree_second_child(*node);
                if (top == stack_size) {
                    box_tree_for_each_leaf(first, query, leaf);
                    node = second;
                } else {
                    waiting[top++] = second;
                    node = first;
                }
                continue;
            }
        }
        node = top ? waiting[--top] : nullptr;
    }
}

// The output of a build, owned by its user: one buffer, its size, the root
// (null for an empty tree).
class box_tree_t {
public:
    box_tree_t() = default;
    box_tree_t(box_tree_t&&) noexcept = default;
    box_tree_t& operator=(box_tree_t&&) noexcept = default;

    const kdop_bounds_t* root() const { return root_; }
    uint32_t size() const { return size_; }
    bool empty() const { return root_ == nullptr; }
    void free();

private:
    friend class box_tree_builder_t;
    struct buffer_free_t {
        void operator()(std::byte* buffer) const;
    };
    std::unique_ptr<std::byte, buffer_free_t> buffer_;
    uint32_t size_ = 0;
    const kdop_bounds_t* root_ = nullptr;
};

// A tree of many entries with the built-in split is built as subtrees on the
// worker pool, side by side (the waiting thread works too; without workers
// it does all of it): the leaf size and leaf writer hooks may then be called
// on several threads at once, and must only read what they share.
//
// Answers whether to split the entries and, if so, the axis (0 x, 1 y, 2 z)
// and the value: entries whose centre on that axis is not above it go to the
// first child.
using box_tree_split_chooser_t = bool (*)(const box_tree_entry_t* entries, uint32_t count, const aabox_t& box,
                                          void* user, float& value, int& axis);
// The bytes a leaf over these entries takes.
using box_tree_leaf_size_t = uint32_t (*)(const box_tree_entry_t* entries, uint32_t count, void* user);
// Writes a leaf over the entries at `memory` (8-aligned, as many bytes as
// the leaf size asked for) and answers the node to link in.
using box_tree_leaf_writer_t = kdop_bounds_t* (*)(const box_tree_entry_t* entries, uint32_t count, void* memory,
                                                  void* user);

// The axis of the largest variance of the centres, split at their mean;
// equal variances go to the later axis. Always splits.
bool box_tree_split_by_variance(const box_tree_entry_t* entries, uint32_t count, const aabox_t& box, void* user,
                                float& value, int& axis);

// Where a builder is in its cycle; the split chooser sees splitting and the
// leaf hooks see writing.
enum box_tree_state_t : uint32_t {
    BOX_TREE_idle = 1,
    BOX_TREE_collecting = 2,
    BOX_TREE_splitting = 3,
    BOX_TREE_writing = 4,
};

// Entries and build nodes are kept in one array each (the split works on
// runs of it), grown in whole chunks and freed after every build.
constexpr uint32_t box_tree_entry_chunk = 512;
constexpr uint32_t box_tree_node_chunk = 128;

class box_tree_builder_t {
public:
    // A node becomes a leaf when no extent of its box exceeds minimum_size
    // or it holds no more than minimum_count entries.
    float minimum_size = 0.0f;
    uint32_t minimum_count = 0;
    box_tree_split_chooser_t split_chooser = box_tree_split_by_variance;
    // Null: box_tree_leaf_size and the default leaf (the union of the
    // entries' boxes on the five axes, grown by 1.0 on every side).
    box_tree_leaf_size_t leaf_size = nullptr;
    box_tree_leaf_writer_t leaf_writer = nullptr;
    void* user_data = nullptr;

    void reserve(uint32_t count);
    void add(const box_tree_entry_t& entry);
    uint32_t entry_count() const { return uint32_t(entries_.size()); }
    // The entries the builder has room for without growing: 0 after a build.
    uint32_t entry_capacity() const { return uint32_t(entries_.capacity()); }
    box_tree_state_t state() const { return state_; }

    // Frees the output's old tree, then writes the new one; no entries give
    // an empty tree. The entries are used up either way. False only when the
    // buffer cannot be had (the output stays empty).
    bool build(box_tree_t& out);

private:
    std::vector<box_tree_entry_t> entries_;
    box_tree_state_t state_ = BOX_TREE_idle;
};

}  // namespace zarel
