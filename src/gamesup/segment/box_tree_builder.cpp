/*
 * Builds a binary tree of boxes over a list of entries and packs it into a single buffer. build
 * first splits index ranges of the entry array into nodes, then gives each node an offset, and
 * last writes the records from the end backwards so that parents can merge their children's
 * bounds. Callbacks may replace the choice of split, the leaf size and the leaf writing; the
 * defaults here store a widened box followed by the entry ids.
 */
#include "gamesup/segment/box_tree_builder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "system/log.h"

namespace zarel {

namespace {

constexpr uint32_t no_child = UINT32_MAX;
constexpr size_t node_alignment = alignof(kdop_bounds_t);

// A node covers the entries from first up to first + count, and its children are indexes into the
// node list. The offset is filled in by the layout pass and the written pointer by the write pass.
struct build_node_t {
    uint32_t first = 0;
    uint32_t count = 0;
    aabox_t box;
    uint32_t children[2] = {no_child, no_child};
    size_t offset = 0;
    kdop_bounds_t* written = nullptr;

    bool is_leaf() const { return children[0] == no_child; }
};

float component(const vec3_t& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

aabox_t box_of(const box_tree_entry_t* entries, uint32_t count)
{
    aabox_t box;
    for (uint32_t i = 0; i < count; ++i) {
        vec3_min_assign(box.minimum, entries[i].minimum);
        vec3_max_assign(box.maximum, entries[i].maximum);
    }
    return box;
}

bool exceeds(const aabox_t& box, float size)
{
    return box.maximum.x - box.minimum.x > size || box.maximum.y - box.minimum.y > size ||
           box.maximum.z - box.minimum.z > size;
}

// Entries whose centre is not above the value move to the front; both groups
// keep their order, so a split by position afterwards takes the list order.
uint32_t partition(box_tree_entry_t* entries, uint32_t count, int axis, float value, box_tree_entry_t* scratch)
{
    // Writing to the front in place is sound because left never passes i. Centres 1, 5, 2 split at
    // 3 become 1, 2, 5 with 2 returned.
    uint32_t left = 0;
    uint32_t right = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (component(entries[i].centre, axis) <= value)
            entries[left++] = entries[i];
        else
            scratch[right++] = entries[i];
    }
    std::copy(scratch, scratch + right, entries + left);
    return left;
}

// The union of the entries' boxes, the diagonal axes taken from the corners,
// grown by a metre so that points on a face are inside.
kdop_bounds_t* write_default_leaf(const box_tree_entry_t* entries, uint32_t count, void* memory)
{
    auto* leaf = new (memory) kdop_bounds_t;
    for (uint32_t i = 0; i < count; ++i)
        kdop_bounds_t::add_bounds(*leaf, kdop_bounds_t::of_box(entries[i].minimum, entries[i].maximum));
    kdop_bounds_t::widen(*leaf, 1.0f);
    box_tree_write_leaf_ids(leaf, entries, count);
    return leaf;
}

}  // namespace

// The count lies just past the bounds record and is read by copy, as it is no member of the
// record.
uint16_t box_tree_leaf_count(const kdop_bounds_t& leaf)
{
    uint16_t count;
    std::memcpy(&count, reinterpret_cast<const std::byte*>(&leaf) + sizeof(kdop_bounds_t), sizeof count);
    return count;
}

uint32_t box_tree_leaf_id(const kdop_bounds_t& leaf, uint32_t index)
{
    uint32_t id;
    std::memcpy(&id, reinterpret_cast<const std::byte*>(&leaf) + sizeof(kdop_bounds_t) + 4 + 4 * size_t(index),
                sizeof id);
    return id;
}

void box_tree_write_leaf_ids(kdop_bounds_t* leaf, const box_tree_entry_t* entries, uint32_t count)
{
    std::byte* at = reinterpret_cast<std::byte*>(leaf) + sizeof(kdop_bounds_t);
    // The count is cut to 16 bits, so callers must keep it in that range; build does so by
    // splitting any node above box_tree_leaf_capacity.
    const uint16_t stored = uint16_t(count);
    const uint16_t padding = 0;
    std::memcpy(at, &stored, sizeof stored);
    std::memcpy(at + 2, &padding, sizeof padding);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(at + 4 + 4 * size_t(i), &entries[i].id, sizeof(uint32_t));
}

// Matches the plain operator new in build. The records were made in place, and no destructor is
// run for them.
void box_tree_t::buffer_free_t::operator()(std::byte* buffer) const { ::operator delete(buffer); }

void box_tree_t::free()
{
    buffer_.reset();
    size_ = 0;
    root_ = nullptr;
}

// Splits at the mean of the centres on the axis where they spread most. The count must not be
// zero, as the mean divides by it; build asks only for nodes of two or more entries.
bool box_tree_split_by_variance(const box_tree_entry_t* entries, uint32_t count, const aabox_t&, void*, float& value,
                                int& axis)
{
    // Sums in double: a hundred thousand centres far from the origin would
    // lose the mean in float.
    double mean[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a)
            mean[a] += component(entries[i].centre, a);
    for (double& m : mean)
        m /= count;
    double variance[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        for (int a = 0; a < 3; ++a) {
            const double d = component(entries[i].centre, a) - mean[a];
            // The sums are left undivided, since they are only compared with one another.
            variance[a] += d * d;
        }
    }
    // Spreads of 4, 9 and 1 choose y. Ties lean to the later axis, so equal spreads on all three
    // choose z.
    if (variance[1] < variance[0])
        axis = variance[0] > variance[2] ? 0 : 2;
    else
        axis = variance[1] > variance[2] ? 1 : 2;
    value = float(mean[axis]);
    return true;
}

// Takes the entries out of the builder, which is left empty whatever the result. An empty list
// succeeds with a tree that has no root.
bool box_tree_builder_t::build(box_tree_t& out)
{
    out.free();
    std::vector<box_tree_entry_t> entries;
    entries.swap(entries_);
    if (entries.empty())
        return true;
    const uint32_t total = uint32_t(entries.size());
    std::vector<box_tree_entry_t> scratch(total);

    // Split, with a stack of our own: the depth follows the data.
    std::vector<build_node_t> nodes(1);
    nodes[0].count = total;
    nodes[0].box = box_of(entries.data(), total);
    std::vector<uint32_t> pending{0};
    while (!pending.empty()) {
        const uint32_t index = pending.back();
        pending.pop_back();
        // A copy, not a reference: the pushes below may move the node list's storage.
        const build_node_t node = nodes[index];
        if (node.count < 2)
            continue;
        box_tree_entry_t* first = entries.data() + node.first;
        // Both limits must be passed for a wanted split: more entries than minimum_count, and a
        // side longer than minimum_size. A node that fails this is still split when it exceeds the
        // leaf capacity.
        const bool wanted = node.count > minimum_count && exceeds(node.box, minimum_size);
        float value = 0.0f;
        int axis = 0;
        uint32_t left = 0;
        if (wanted && split_chooser(first, node.count, node.box, user_data, value, axis)) {
            if (axis < 0 || axis > 2)
                ZL_FATAL("The split chooser answered an axis outside x, y and z.");
            // Only this node's range is reordered, so the ranges of other pending nodes stay
            // valid. If all centres lie at or below the value, left equals the count and the split
            // falls back to halves, 5 entries becoming 2 and 3.
            left = partition(first, node.count, axis, value, scratch.data());
        } else if (node.count <= box_tree_leaf_capacity) {
            continue;
        }
        // A split that leaves a side empty, and a leaf too large for its
        // 16-bit count, go by position.
        if (left == 0 || left == node.count)
            left = node.count / 2;
        // Siblings are appended as a pair, after their parent; the backward write pass depends on
        // that order.
        const uint32_t child = uint32_t(nodes.size());
        build_node_t first_child;
        first_child.first = node.first;
        first_child.count = left;
        first_child.box = box_of(first, left);
        build_node_t second_child;
        second_child.first = node.first + left;
        second_child.count = node.count - left;
        second_child.box = box_of(first + left, node.count - left);
        nodes.push_back(first_child);
        nodes.push_back(second_child);
        nodes[index].children[0] = child;
        nodes[index].children[1] = child + 1;
        pending.push_back(child);
        pending.push_back(child + 1);
    }

    // Offsets: a node, then its second child's subtree, then its first's.
    size_t cursor = 0;
    pending.assign(1, 0);
    while (!pending.empty()) {
        build_node_t& node = nodes[pending.back()];
        pending.pop_back();
        // Rounds up to the alignment, which must be a power of two for the mask to work: with an
        // alignment of 4, 101 becomes 104.
        cursor = (cursor + node_alignment - 1) & ~(node_alignment - 1);
        node.offset = cursor;
        if (node.is_leaf()) {
            const box_tree_entry_t* first = entries.data() + node.first;
            // A custom leaf_size must cover all that the matching leaf_writer writes, because the
            // next node is placed right behind it.
            cursor += leaf_size ? leaf_size(first, node.count, user_data) : box_tree_leaf_size(node.count);
        } else {
            cursor += box_tree_inner_size;
            // The stack gives back the last push first, so the second child's subtree is laid out
            // before the first's.
            pending.push_back(node.children[0]);
            pending.push_back(node.children[1]);
        }
    }
    // The tree keeps its size in 32 bits. This failure and the failed allocation below both return
    // before the tree is filled, so it stays empty.
    if (cursor > UINT32_MAX) {
        log_error("[segment] A tree of %u entries needs %zu bytes, beyond what one buffer holds.", total, cursor);
        return false;
    }
    std::byte* buffer = static_cast<std::byte*>(::operator new(std::max<size_t>(cursor, 1), std::nothrow));
    if (!buffer)
        return false;
    out.buffer_.reset(buffer);
    out.size_ = uint32_t(cursor);

    // Children were made after their parents: written backwards, every
    // inner node finds its children done.
    for (uint32_t i = uint32_t(nodes.size()); i-- > 0;) {
        build_node_t& node = nodes[i];
        void* memory = buffer + node.offset;
        if (node.is_leaf()) {
            const box_tree_entry_t* first = entries.data() + node.first;
            // The returned record goes into the parent's words and its bounds into the parent's
            // box, so a custom writer must return a record with its bounds already set.
            node.written = leaf_writer ? leaf_writer(first, node.count, memory, user_data)
                                       : write_default_leaf(first, node.count, memory);
            continue;
        }
        auto* inner = new (memory) kdop_bounds_t;
        const kdop_bounds_t* a = nodes[node.children[0]].written;
        const kdop_bounds_t* b = nodes[node.children[1]].written;
        // Child 0 is the front part of the range, which after a chooser's split holds the centres
        // at or below the value.
        inner->words[0] = const_cast<kdop_bounds_t*>(a);
        inner->words[1] = const_cast<kdop_bounds_t*>(b);
        kdop_bounds_t::add_bounds(*inner, *a);
        kdop_bounds_t::add_bounds(*inner, *b);
        node.written = inner;
    }
    out.root_ = nodes[0].written;
    return true;
}

}  // namespace zarel
