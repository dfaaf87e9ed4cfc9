#include "gamesup/management/box_tree_builder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "system/log.h"

namespace zarel {

namespace {

constexpr uint32_t no_child = UINT32_MAX;
constexpr size_t node_alignment = alignof(kdop_bounds_t);

// A node of the tree being built, kept small: a build makes about two for
// every entry. The second child follows the first.
struct build_node_t {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t first_child = no_child;
    size_t offset = 0;
    kdop_bounds_t* written = nullptr;

    bool is_leaf() const { return first_child == no_child; }
};

// What is known of a node's entries while it waits for its split: their box
// and their centres summed in list order, for the variance split.
struct waiting_node_t {
    uint32_t index = 0;
    aabox_t box;
    double centre_sum[3] = {0, 0, 0};
};

float component(const vec3_t& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Inline here: the builder takes every entry's box once a level.
void grow(aabox_t& box, const box_tree_entry_t& entry)
{
    box.minimum.x = std::min(box.minimum.x, entry.minimum.x);
    box.minimum.y = std::min(box.minimum.y, entry.minimum.y);
    box.minimum.z = std::min(box.minimum.z, entry.minimum.z);
    box.maximum.x = std::max(box.maximum.x, entry.maximum.x);
    box.maximum.y = std::max(box.maximum.y, entry.maximum.y);
    box.maximum.z = std::max(box.maximum.z, entry.maximum.z);
}

void add_centre(double sum[3], const box_tree_entry_t& entry)
{
    sum[0] += entry.centre.x;
    sum[1] += entry.centre.y;
    sum[2] += entry.centre.z;
}

// The box and the centre sum of a run of entries, taken in list order.
void measure(waiting_node_t& node, const box_tree_entry_t* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        grow(node.box, entries[i]);
        add_centre(node.centre_sum, entries[i]);
    }
}

bool exceeds(const aabox_t& box, float size)
{
    return box.maximum.x - box.minimum.x > size || box.maximum.y - box.minimum.y > size ||
           box.maximum.z - box.minimum.z > size;
}

// Entries whose centre is not above the value move to the front; both groups
// keep their order, so a split by position afterwards takes the list order,
// and the two sides are measured on the way in the order a later pass over
// them would take.
uint32_t partition(box_tree_entry_t* entries, uint32_t count, int axis, float value, box_tree_entry_t* scratch,
                   waiting_node_t& left_side, waiting_node_t& right_side)
{
    uint32_t left = 0;
    uint32_t right = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const box_tree_entry_t& entry = entries[i];
        if (component(entry.centre, axis) <= value) {
            grow(left_side.box, entry);
            add_centre(left_side.centre_sum, entry);
            entries[left++] = entry;
        } else {
            grow(right_side.box, entry);
            add_centre(right_side.centre_sum, entry);
            scratch[right++] = entry;
        }
    }
    std::copy(scratch, scratch + right, entries + left);
    return left;
}

// The variance split over centres whose sum is known.
void split_by_variance_with_sum(const box_tree_entry_t* entries, uint32_t count, const double sum[3], float& value,
                                int& axis)
{
    const double mean[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    double variance[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const double dx = entries[i].centre.x - mean[0];
        const double dy = entries[i].centre.y - mean[1];
        const double dz = entries[i].centre.z - mean[2];
        variance[0] += dx * dx;
        variance[1] += dy * dy;
        variance[2] += dz * dz;
    }
    if (variance[1] < variance[0])
        axis = variance[0] > variance[2] ? 0 : 2;
    else
        axis = variance[1] > variance[2] ? 1 : 2;
    value = float(mean[axis]);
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
    const uint16_t stored = uint16_t(count);
    const uint16_t padding = 0;
    std::memcpy(at, &stored, sizeof stored);
    std::memcpy(at + 2, &padding, sizeof padding);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(at + 4 + 4 * size_t(i), &entries[i].id, sizeof(uint32_t));
}

void box_tree_t::buffer_free_t::operator()(std::byte* buffer) const { ::operator delete(buffer); }

void box_tree_t::free()
{
    buffer_.reset();
    size_ = 0;
    root_ = nullptr;
}

bool box_tree_split_by_variance(const box_tree_entry_t* entries, uint32_t count, const aabox_t&, void*, float& value,
                                int& axis)
{
    // Sums in double: a hundred thousand centres far from the origin would
    // lose the mean in float.
    double sum[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
        add_centre(sum, entries[i]);
    split_by_variance_with_sum(entries, count, sum, value, axis);
    return true;
}

bool box_tree_builder_t::build(box_tree_t& out)
{
    out.free();
    std::vector<box_tree_entry_t> entries;
    entries.swap(entries_);
    if (entries.empty())
        return true;
    const uint32_t total = uint32_t(entries.size());
    std::vector<box_tree_entry_t> scratch(total);

    // Split, with a stack of our own: the depth follows the data. Every
    // split leaves both sides at least one entry, so the nodes are at most
    // twice the entries.
    std::vector<build_node_t> nodes(1);
    nodes.reserve(2 * size_t(total) - 1);
    nodes[0].count = total;
    std::vector<waiting_node_t> pending(1);
    measure(pending[0], entries.data(), total);
    while (!pending.empty()) {
        const waiting_node_t waiting = pending.back();
        pending.pop_back();
        const build_node_t node = nodes[waiting.index];
        if (node.count < 2)
            continue;
        box_tree_entry_t* first = entries.data() + node.first;
        const bool wanted = node.count > minimum_count && exceeds(waiting.box, minimum_size);
        float value = 0.0f;
        int axis = 0;
        bool split = false;
        if (wanted) {
            // The variance split is the usual one: its mean comes from the
            // sums the parent's partition took.
            if (split_chooser == box_tree_split_by_variance) {
                split_by_variance_with_sum(first, node.count, waiting.centre_sum, value, axis);
                split = true;
            } else {
                split = split_chooser(first, node.count, waiting.box, user_data, value, axis);
            }
        }
        waiting_node_t sides[2];
        uint32_t left = 0;
        if (split) {
            if (axis < 0 || axis > 2)
                ZL_FATAL("The split chooser answered an axis outside x, y and z.");
            left = partition(first, node.count, axis, value, scratch.data(), sides[0], sides[1]);
        } else if (node.count <= box_tree_leaf_capacity) {
            continue;
        }
        // A split that leaves a side empty, and a leaf too large for its
        // 16-bit count, go by position.
        if (left == 0 || left == node.count) {
            left = node.count / 2;
            sides[0] = waiting_node_t{};
            sides[1] = waiting_node_t{};
            measure(sides[0], first, left);
            measure(sides[1], first + left, node.count - left);
        }
        const uint32_t child = uint32_t(nodes.size());
        build_node_t first_child;
        first_child.first = node.first;
        first_child.count = left;
        build_node_t second_child;
        second_child.first = node.first + left;
        second_child.count = node.count - left;
        nodes.push_back(first_child);
        nodes.push_back(second_child);
        nodes[waiting.index].first_child = child;
        sides[0].index = child;
        sides[1].index = child + 1;
        pending.push_back(sides[0]);
        pending.push_back(sides[1]);
    }

    // Offsets: a node, then its second child's subtree, then its first's.
    size_t cursor = 0;
    std::vector<uint32_t> unplaced{0};
    while (!unplaced.empty()) {
        build_node_t& node = nodes[unplaced.back()];
        unplaced.pop_back();
        cursor = (cursor + node_alignment - 1) & ~(node_alignment - 1);
        node.offset = cursor;
        if (node.is_leaf()) {
            const box_tree_entry_t* first = entries.data() + node.first;
            cursor += leaf_size ? leaf_size(first, node.count, user_data) : box_tree_leaf_size(node.count);
        } else {
            cursor += box_tree_inner_size;
            unplaced.push_back(node.first_child);
            unplaced.push_back(node.first_child + 1);
        }
    }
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
            node.written = leaf_writer ? leaf_writer(first, node.count, memory, user_data)
                                       : write_default_leaf(first, node.count, memory);
            continue;
        }
        auto* inner = new (memory) kdop_bounds_t;
        const kdop_bounds_t* a = nodes[node.first_child].written;
        const kdop_bounds_t* b = nodes[node.first_child + 1].written;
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
