#include "gamesup/management/box_tree_builder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "system/log.h"
#include "system/worker_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The build's one array of nodes, shared by the top of the tree and the
// subtrees on the workers: each writes only its own range (a subtree of k
// entries makes at most 2k - 2 nodes below its root), so nothing is merged
// or copied afterwards. Indices are the array's.
class node_range_t {
public:
    node_range_t(build_node_t* all, uint32_t begin, uint32_t limit)
        : all_(all), begin_(begin), end_(begin), limit_(limit)
    {
    }

    build_node_t& operator[](uint32_t index) { return all_[index]; }
    build_node_t* all() const { return all_; }
    uint32_t begin() const { return begin_; }
    uint32_t end() const { return end_; }
    uint32_t push_back(const build_node_t& node)
    {
        if (end_ == limit_)
            ZL_FATAL("A tree build made more nodes than its entries allow.");
        new (&all_[end_]) build_node_t(node);
        return end_++;
    }

private:
    build_node_t* all_;
    uint32_t begin_;
    uint32_t end_;
    uint32_t limit_;
};

// What is known of a node's entries while it waits for its split: their box
// and their centres summed in list order, for the variance split.
struct waiting_node_t {
    uint32_t index = 0;
    aabox_t box;
    double centre_sum[3] = {0, 0, 0};
    // The built-in split decides a node's split when its parent made it
    // (both siblings in one pass); `decided` says the rest holds.
    bool decided = false;
    bool split = false;
    int axis = 0;
    float value = 0.0f;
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

// What the built-in split moves about: a centre and where its entry lies,
// less than half an entry, so every level of splits moves and reads less.
// The entries themselves are put in the split's order once, at the end.
struct split_entry_t {
    vec3_t centre;
    // The entry's place, and in the top bit whether its own box exceeds the
    // leaf size (so the split of a node of large items looks up no box).
    uint32_t index;
};

constexpr uint32_t alone_exceeds_bit = 0x80000000u;

template <typename Entry>
void add_centre(double sum[3], const Entry& entry)
{
    sum[0] += entry.centre.x;
    sum[1] += entry.centre.y;
    sum[2] += entry.centre.z;
}

// The box (of whole entries only) and the centre sum of a run of entries,
// taken in list order.
template <typename Entry>
void measure(waiting_node_t& node, const Entry* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<Entry, box_tree_entry_t>)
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
// them would take. The built-in split's entries carry no box: the variance
// split needs none (see spans_more_than).
//
// The split entries go without a branch: a map's centres fall on either side
// at random, and a mispredicted branch an entry cost more than the partition.
// Every entry is written to both lists and the side it belongs to moves on;
// a sum takes +0.0 for an entry of the other side, which leaves it as it is
// (a sum started at +0.0 never becomes -0.0).
template <int Axis>
uint32_t partition_split_entries(split_entry_t* entries, uint32_t count, float value, split_entry_t* scratch,
                                 waiting_node_t& left_side, waiting_node_t& right_side)
{
    uint32_t left = 0;
    uint32_t right = 0;
#if defined(__SSE2__)
    // The sums as x and y in one register, z in another; the side's mask
    // picks the centre or +0.0 (a select written in C becomes a branch).
    __m128d left_xy = _mm_loadu_pd(left_side.centre_sum);
    __m128d right_xy = _mm_loadu_pd(right_side.centre_sum);
    __m128d left_z = _mm_set_sd(left_side.centre_sum[2]);
    __m128d right_z = _mm_set_sd(right_side.centre_sum[2]);
    for (uint32_t i = 0; i < count; ++i) {
        const split_entry_t entry = entries[i];
        const bool goes_left = component(entry.centre, Axis) <= value;
        entries[left] = entry;
        scratch[right] = entry;
        left += goes_left;
        right += !goes_left;
        const __m128d mask = _mm_castsi128_pd(_mm_set1_epi64x(-int64_t(goes_left)));
        const __m128d xy =
            _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&entry.centre.x))));
        const __m128d z = _mm_cvtss_sd(_mm_setzero_pd(), _mm_set_ss(entry.centre.z));
        left_xy = _mm_add_pd(left_xy, _mm_and_pd(mask, xy));
        right_xy = _mm_add_pd(right_xy, _mm_andnot_pd(mask, xy));
        left_z = _mm_add_sd(left_z, _mm_and_pd(mask, z));
        right_z = _mm_add_sd(right_z, _mm_andnot_pd(mask, z));
    }
    _mm_storeu_pd(left_side.centre_sum, left_xy);
    _mm_storeu_pd(right_side.centre_sum, right_xy);
    _mm_store_sd(&left_side.centre_sum[2], left_z);
    _mm_store_sd(&right_side.centre_sum[2], right_z);
#else
    for (uint32_t i = 0; i < count; ++i) {
        const split_entry_t entry = entries[i];
        const bool goes_left = component(entry.centre, Axis) <= value;
        entries[left] = entry;
        scratch[right] = entry;
        left += goes_left;
        right += !goes_left;
        const double c[3] = {entry.centre.x, entry.centre.y, entry.centre.z};
        for (int k = 0; k < 3; ++k) {
            left_side.centre_sum[k] += goes_left ? c[k] : 0.0;
            right_side.centre_sum[k] += goes_left ? 0.0 : c[k];
        }
    }
#endif
    std::copy(scratch, scratch + right, entries + left);
    return left;
}

template <typename Entry>
uint32_t partition(Entry* entries, uint32_t count, int axis, float value, Entry* scratch, waiting_node_t& left_side,
                   waiting_node_t& right_side)
{
    constexpr bool with_boxes = std::is_same_v<Entry, box_tree_entry_t>;
    if constexpr (!with_boxes) {
        switch (axis) {
        case 0:
            return partition_split_entries<0>(entries, count, value, scratch, left_side, right_side);
        case 1:
            return partition_split_entries<1>(entries, count, value, scratch, left_side, right_side);
        default:
            return partition_split_entries<2>(entries, count, value, scratch, left_side, right_side);
        }
    }
    uint32_t left = 0;
    uint32_t right = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        if (component(entry.centre, axis) <= value) {
            if constexpr (with_boxes)
                grow(left_side.box, entry);
            add_centre(left_side.centre_sum, entry);
            entries[left++] = entry;
        } else {
            if constexpr (with_boxes)
                grow(right_side.box, entry);
            add_centre(right_side.centre_sum, entry);
            scratch[right++] = entry;
        }
    }
    std::copy(scratch, scratch + right, entries + left);
    return left;
}

// Whether the union of the entries' boxes exceeds the size on some axis, as
// exceeds() on the box a partition would have measured. The union only grows
// entry by entry (and its extents round no smaller), so the answer is known
// at the first entry that makes it exceed: a map's items, larger than the
// trees' leaf size, answer at the first, where boxes measured in every
// partition cost six comparisons an entry a level.
bool spans_more_than(const split_entry_t* entries, uint32_t count, const box_tree_entry_t* boxes, float size)
{
    if (entries[0].index & alone_exceeds_bit)
        return true;
    aabox_t box;
    for (uint32_t i = 0; i < count; ++i) {
        grow(box, boxes[entries[i].index & ~alone_exceeds_bit]);
        if (exceeds(box, size))
            return true;
    }
    return false;
}

// The squared distances of centres from their mean, summed per axis in list
// order. x and y go as one pair of doubles where the machine has them: each
// lane does the scalar operations in the scalar order, so the sums are the
// same to the bit on every path.
class variance_sum_t {
public:
    explicit variance_sum_t(const double mean[3])
    {
#if defined(__SSE2__)
        mean_xy_ = _mm_set_pd(mean[1], mean[0]);
        sum_xy_ = _mm_setzero_pd();
#else
        mean_[0] = mean[0];
        mean_[1] = mean[1];
#endif
        mean_z_ = mean[2];
    }

    void add(const vec3_t& centre)
    {
#if defined(__SSE2__)
        const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&centre.x)));
        const __m128d d = _mm_sub_pd(_mm_cvtps_pd(xy), mean_xy_);
        sum_xy_ = _mm_add_pd(sum_xy_, _mm_mul_pd(d, d));
#else
        const double dx = double(centre.x) - mean_[0];
        const double dy = double(centre.y) - mean_[1];
        sum_[0] += dx * dx;
        sum_[1] += dy * dy;
#endif
        const double dz = double(centre.z) - mean_z_;
        sum_z_ += dz * dz;
    }

    void result(double variance[3]) const
    {
#if defined(__SSE2__)
        _mm_storeu_pd(variance, sum_xy_);
#else
        variance[0] = sum_[0];
        variance[1] = sum_[1];
#endif
        variance[2] = sum_z_;
    }

private:
#if defined(__SSE2__)
    __m128d mean_xy_;
    __m128d sum_xy_;
#else
    double mean_[2];
    double sum_[2] = {0, 0};
#endif
    double mean_z_;
    double sum_z_ = 0;
};

void mean_of(const double sum[3], uint32_t count, double mean[3])
{
    for (int k = 0; k < 3; ++k)
        mean[k] = sum[k] / count;
}

// The axis from the summed squares (the common 1/count leaves the order as
// it is) and the mean on it.
void choose_axis(const double variance[3], const double mean[3], float& value, int& axis)
{
    if (variance[1] < variance[0])
        axis = variance[0] > variance[2] ? 0 : 2;
    else
        axis = variance[1] > variance[2] ? 1 : 2;
    value = float(mean[axis]);
}

// The variance split over centres whose sum is known.
template <typename Entry>
void split_by_variance_with_sum(const Entry* entries, uint32_t count, const double sum[3], float& value, int& axis)
{
    double mean[3];
    mean_of(sum, count, mean);
    variance_sum_t squares(mean);
    for (uint32_t i = 0; i < count; ++i)
        squares.add(entries[i].centre);
    double variance[3];
    squares.result(variance);
    choose_axis(variance, mean, value, axis);
}

// The same for two runs at once (two siblings): the sums' additions wait on
// the one before, so two independent runs go at nearly the speed of one.
template <typename Entry>
void split_two_by_variance(const Entry* a, uint32_t a_count, const double a_sum[3], const Entry* b, uint32_t b_count,
                           const double b_sum[3], float value[2], int axis[2])
{
    double a_mean[3];
    double b_mean[3];
    mean_of(a_sum, a_count, a_mean);
    mean_of(b_sum, b_count, b_mean);
    variance_sum_t a_squares(a_mean);
    variance_sum_t b_squares(b_mean);
    const uint32_t both = std::min(a_count, b_count);
    for (uint32_t i = 0; i < both; ++i) {
        a_squares.add(a[i].centre);
        b_squares.add(b[i].centre);
    }
    for (uint32_t i = both; i < a_count; ++i)
        a_squares.add(a[i].centre);
    for (uint32_t i = both; i < b_count; ++i)
        b_squares.add(b[i].centre);
    double variance[3];
    a_squares.result(variance);
    choose_axis(variance, a_mean, value[0], axis[0]);
    b_squares.result(variance);
    choose_axis(variance, b_mean, value[1], axis[1]);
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

namespace {

struct raw_free_t {
    void operator()(void* memory) const { ::operator delete(memory); }
};

// Room for `count` of T left as allocated; null when the memory cannot be
// had. No room asked gives no memory, and is not a failure.
template <typename T>
std::unique_ptr<T, raw_free_t> allocate_uninitialized(size_t count)
{
    return std::unique_ptr<T, raw_free_t>(count ? static_cast<T*>(::operator new(count * sizeof(T), std::nothrow))
                                                : nullptr);
}

// Room for at least `count`, in whole chunks.
size_t in_chunks(size_t count, size_t chunk) { return (count + chunk - 1) / chunk * chunk; }

}  // namespace

void box_tree_builder_t::reserve(uint32_t count)
{
    if (count > entries_.capacity())
        entries_.reserve(in_chunks(count, box_tree_entry_chunk));
}

// Grown by whole chunks, at least doubling, so that a run of adds stays
// linear.
void box_tree_builder_t::add(const box_tree_entry_t& entry)
{
    if (entries_.size() == entries_.capacity())
        entries_.reserve(in_chunks(std::max<size_t>(entries_.size() + 1, 2 * entries_.size()), box_tree_entry_chunk));
    entries_.push_back(entry);
    state_ = BOX_TREE_collecting;
}

namespace {

// Trees of at least this many entries are split and written as subtrees on
// the worker pool, side by side; smaller ones are not worth the hand-over.
constexpr uint32_t parallel_entry_count = 16384;
// The top of the tree is split until no waiting node holds more than this
// share of the entries: a few subtrees for every thread, so that one slow
// subtree does not hold the others.
constexpr uint32_t parallel_subtree_count = 16;

// What a split needs of the builder, shared read-only by every subtree.
struct split_rules_t {
    float minimum_size;
    uint32_t minimum_count;
    box_tree_split_chooser_t split_chooser;
    void* user_data;
};

// The built-in split of both children of a node, as their own turn would
// decide it, taken together: the variances of two runs go side by side.
void decide_siblings(const split_rules_t& rules, const split_entry_t* first, uint32_t left, uint32_t right,
                     const box_tree_entry_t* boxes, waiting_node_t sides[2])
{
    const split_entry_t* runs[2] = {first, first + left};
    const uint32_t counts[2] = {left, right};
    bool wanted[2];
    for (int s = 0; s < 2; ++s) {
        wanted[s] = counts[s] > 1 && counts[s] > rules.minimum_count &&
                    spans_more_than(runs[s], counts[s], boxes, rules.minimum_size);
        sides[s].decided = true;
        sides[s].split = wanted[s];
    }
    if (wanted[0] && wanted[1]) {
        float value[2];
        int axis[2];
        split_two_by_variance(runs[0], counts[0], sides[0].centre_sum, runs[1], counts[1], sides[1].centre_sum, value,
                              axis);
        for (int s = 0; s < 2; ++s) {
            sides[s].value = value[s];
            sides[s].axis = axis[s];
        }
        return;
    }
    for (int s = 0; s < 2; ++s)
        if (wanted[s])
            split_by_variance_with_sum(runs[s], counts[s], sides[s].centre_sum, sides[s].value, sides[s].axis);
}

// Splits waiting nodes, last first, until none waits, or with `one_node`
// the last one only. Nodes are appended to `nodes`; a node's children are made
// together and follow it. Every node owns a run of the entries (and the same
// run of the scratch list), so runs of different subtrees never meet. The
// built-in split works on split entries, whose boxes are in `boxes`; a split
// chooser of the user's sees whole entries and their measured box.
template <typename Entry>
void split_nodes(const split_rules_t& rules, node_range_t& nodes, std::vector<waiting_node_t>& pending,
                 Entry* entries, Entry* scratch, const box_tree_entry_t* boxes, bool one_node = false)
{
    constexpr bool built_in = std::is_same_v<Entry, split_entry_t>;
    for (bool more = !pending.empty(); more; more = !one_node && !pending.empty()) {
        const waiting_node_t waiting = pending.back();
        pending.pop_back();
        const build_node_t node = nodes[waiting.index];
        if (node.count < 2)
            continue;
        Entry* first = entries + node.first;
        float value = waiting.value;
        int axis = waiting.axis;
        bool split = waiting.split;
        if (!waiting.decided) {
            bool wanted = node.count > rules.minimum_count;
            if constexpr (built_in)
                wanted = wanted && spans_more_than(first, node.count, boxes, rules.minimum_size);
            else
                wanted = wanted && exceeds(waiting.box, rules.minimum_size);
            split = false;
            if (wanted) {
                // The variance split is the usual one: its mean comes from
                // the sums the parent's partition took.
                if constexpr (built_in) {
                    split_by_variance_with_sum(first, node.count, waiting.centre_sum, value, axis);
                    split = true;
                } else {
                    split = rules.split_chooser(first, node.count, waiting.box, rules.user_data, value, axis);
                }
            }
        }
        // The children's places are known before they are measured: set
        // here, long before the sides are copied out whole.
        const uint32_t child = nodes.end();
        waiting_node_t sides[2];
        sides[0].index = child;
        sides[1].index = child + 1;
        uint32_t left = 0;
        if (split) {
            if (axis < 0 || axis > 2)
                ZL_FATAL("The split chooser answered an axis outside x, y and z.");
            left = partition(first, node.count, axis, value, scratch + node.first, sides[0], sides[1]);
        } else if (node.count <= box_tree_leaf_capacity) {
            continue;
        }
        // A split that leaves a side empty, and a leaf too large for its
        // 16-bit count, go by position.
        if (left == 0 || left == node.count) {
            left = node.count / 2;
            for (waiting_node_t& side : sides)
                side = waiting_node_t{side.index, aabox_t{}, {0, 0, 0}};
            measure(sides[0], first, left);
            measure(sides[1], first + left, node.count - left);
        }
        if constexpr (built_in)
            decide_siblings(rules, first, left, node.count - left, boxes, sides);
        build_node_t first_child;
        first_child.first = node.first;
        first_child.count = left;
        build_node_t second_child;
        second_child.first = node.first + left;
        second_child.count = node.count - left;
        nodes.push_back(first_child);
        nodes.push_back(second_child);
        nodes[waiting.index].first_child = child;
        // A single entry is a leaf as it stands: it waits for nothing.
        if (left > 1)
            pending.push_back(sides[0]);
        if (node.count - left > 1)
            pending.push_back(sides[1]);
    }
}

// How the nodes are written into the buffer: the leaf hooks of the builder.
struct leaf_rules_t {
    box_tree_leaf_writer_t leaf_writer;
    void* user_data;
};

// Writes nodes last made first, so that every inner node finds its children
// done: the nodes in [begin, end) and nothing else.
void write_nodes(const leaf_rules_t& rules, node_range_t& nodes, uint32_t begin, uint32_t end,
                 const box_tree_entry_t* entries, std::byte* buffer)
{
    for (uint32_t i = end; i-- > begin;) {
        build_node_t& node = nodes[i];
        if (node.count == 0)
            continue;
        void* memory = buffer + node.offset;
        if (node.is_leaf()) {
            const box_tree_entry_t* first = entries + node.first;
            node.written = rules.leaf_writer ? rules.leaf_writer(first, node.count, memory, rules.user_data)
                                             : write_default_leaf(first, node.count, memory);
            continue;
        }
        auto* inner = new (memory) kdop_bounds_t;
        const kdop_bounds_t* a = nodes[node.first_child].written;
        const kdop_bounds_t* b = nodes[node.first_child + 1].written;
        inner->words[0] = const_cast<kdop_bounds_t*>(a);
        inner->words[1] = const_cast<kdop_bounds_t*>(b);
        for (int axis = 0; axis < 5; ++axis) {
            inner->minima[axis] = std::min(a->minima[axis], b->minima[axis]);
            inner->maxima[axis] = std::max(a->maxima[axis], b->maxima[axis]);
        }
        node.written = inner;
    }
}

// The entries of a run of split entries, in the split's order.
void place_run(const split_entry_t* split, const box_tree_entry_t* entries, box_tree_entry_t* placed, uint32_t first,
               uint32_t count)
{
    for (uint32_t i = first; i < first + count; ++i)
        placed[i] = entries[split[i].index & ~alone_exceeds_bit];
}

// The lists a build with the built-in split works in: the split entries and
// their scratch, the entries as added and the same put in the split's order.
struct split_lists_t {
    split_entry_t* split;
    split_entry_t* scratch;
    const box_tree_entry_t* entries;
    box_tree_entry_t* placed;
};

// One subtree of a large tree: first split on a worker into its range of
// the tree's nodes and its entries put in order, then written there. A
// subtree's shape depends only on its entries, so the tree is the one a
// single thread builds, byte for byte.
class subtree_job_t final : public worker_job_t {
public:
    subtree_job_t(const split_rules_t& split, const leaf_rules_t& leaves, const split_lists_t& lists,
                  const node_range_t& range, const waiting_node_t& waiting)
        : nodes(range), split_(split), leaves_(leaves), lists_(lists), root_(waiting)
    {
    }

    void run() override
    {
        if (!buffer) {
            const build_node_t root = nodes[root_.index];
            std::vector<waiting_node_t> pending{root_};
            split_nodes(split_, nodes, pending, lists_.split, lists_.scratch, lists_.entries);
            place_run(lists_.split, lists_.entries, lists_.placed, root.first, root.count);
        } else {
            write_nodes(leaves_, nodes, nodes.begin(), nodes.end(), lists_.placed, buffer);
        }
    }

    // The nodes below the subtree's root; the root is the top's.
    node_range_t nodes;
    // Set for the second run.
    std::byte* buffer = nullptr;

private:
    const split_rules_t& split_;
    const leaf_rules_t& leaves_;
    const split_lists_t& lists_;
    waiting_node_t root_;
};

// One node of the top of a large tree split on a worker, its two children
// written into the two places the build set aside for them; the children
// that wait for a split of their own are left in `pending`.
class top_split_job_t final : public worker_job_t {
public:
    top_split_job_t(const split_rules_t& split, const split_lists_t& lists, const node_range_t& children,
                    const waiting_node_t& waiting)
        : pending{waiting}, children_(children), split_(split), lists_(lists)
    {
    }

    void run() override
    {
        split_nodes(split_, children_, pending, lists_.split, lists_.scratch, lists_.entries, true);
    }

    std::vector<waiting_node_t> pending;

private:
    node_range_t children_;
    const split_rules_t& split_;
    const split_lists_t& lists_;
};

template <typename Job>
void run_side_by_side(std::vector<std::unique_ptr<Job>>& jobs)
{
    for (const auto& job : jobs)
        job->submit();
    // A job no worker has taken yet runs here, so this thread works too.
    for (const auto& job : jobs)
        job->wait();
}

// Splits the top of a large tree until no waiting node holds more than
// `largest` entries, every node too large split side by side with the others
// of its round. Each gets two places for its children at the end of the top;
// a node that makes none leaves them empty (a count of 0, which no node of
// the tree has, and which nothing links to). The order of the splits does
// not change the tree.
void split_top(const split_rules_t& rules, const split_lists_t& lists, node_range_t& nodes,
               std::vector<waiting_node_t>& pending, uint32_t largest)
{
    build_node_t unused;
    unused.count = 0;
    for (;;) {
        std::vector<std::unique_ptr<top_split_job_t>> round;
        std::vector<waiting_node_t> kept;
        for (const waiting_node_t& waiting : pending) {
            if (nodes[waiting.index].count <= largest) {
                kept.push_back(waiting);
                continue;
            }
            const uint32_t children = nodes.end();
            nodes.push_back(unused);
            nodes.push_back(unused);
            const node_range_t places(nodes.all(), children, children + 2);
            round.push_back(std::make_unique<top_split_job_t>(rules, lists, places, waiting));
        }
        if (round.empty())
            return;
        run_side_by_side(round);
        for (const auto& job : round)
            kept.insert(kept.end(), job->pending.begin(), job->pending.end());
        pending.swap(kept);
    }
}

}  // namespace

bool box_tree_builder_t::build(box_tree_t& out)
{
    out.free();
    // The entries are the build's own from here and go with it.
    std::vector<box_tree_entry_t> entries;
    entries.swap(entries_);
    state_ = BOX_TREE_idle;
    if (entries.empty())
        return true;
    // Node indices are 32-bit and a tree has up to twice its entries' nodes.
    if (entries.size() > UINT32_MAX / 2) {
        log_error("[segment] A tree of %zu entries has more nodes than it can number.", entries.size());
        return false;
    }
    state_ = BOX_TREE_splitting;
    const uint32_t total = uint32_t(entries.size());
    const split_rules_t split_rules{minimum_size, minimum_count, split_chooser, user_data};
    const leaf_rules_t leaf_rules{leaf_writer, user_data};
    const bool built_in = split_chooser == box_tree_split_by_variance;
    // The partitions' other side: every entry is written there before it is
    // read, so it is left as allocated rather than cleared (megabytes for a
    // map's tree), as are the split entries and the placed ones.
    const auto scratch = allocate_uninitialized<box_tree_entry_t>(built_in ? 0 : total);
    const auto split = allocate_uninitialized<split_entry_t>(built_in ? total : 0);
    const auto split_scratch = allocate_uninitialized<split_entry_t>(built_in ? total : 0);
    const auto placed = allocate_uninitialized<box_tree_entry_t>(built_in ? total : 0);
    if (built_in ? !split || !split_scratch || !placed : !scratch) {
        state_ = BOX_TREE_idle;
        return false;
    }
    const split_lists_t lists{split.get(), split_scratch.get(), entries.data(), placed.get()};
    // The entries in the order the leaves take them.
    const box_tree_entry_t* ordered = built_in ? placed.get() : entries.data();

    // Split, with a stack of our own: the depth follows the data. Every
    // split leaves both sides at least one entry, so the nodes are at most
    // twice the entries. A large tree with the built-in split (whose only
    // state is the entries) is split at its top here and below it as
    // subtrees on the workers.
    const uint32_t node_limit = 2 * total - 1;
    const auto all_nodes = allocate_uninitialized<build_node_t>(in_chunks(node_limit, box_tree_node_chunk));
    if (!all_nodes) {
        state_ = BOX_TREE_idle;
        return false;
    }
    node_range_t nodes(all_nodes.get(), 0, node_limit);
    build_node_t root;
    root.count = total;
    nodes.push_back(root);
    std::vector<waiting_node_t> pending(1);
    const bool side_by_side = total >= parallel_entry_count && built_in;
    if (built_in) {
        // Past the bit's reach every entry is looked up.
        const bool flagged = total <= alone_exceeds_bit;
        for (uint32_t i = 0; i < total; ++i) {
            aabox_t alone;
            grow(alone, entries[i]);
            const bool large = flagged && exceeds(alone, minimum_size);
            split.get()[i] = split_entry_t{entries[i].centre, large ? i | alone_exceeds_bit : i};
        }
        measure(pending[0], split.get(), total);
        if (side_by_side)
            split_top(split_rules, lists, nodes, pending, total / parallel_subtree_count);
        else
            split_nodes(split_rules, nodes, pending, split.get(), split_scratch.get(), entries.data());
    } else {
        measure(pending[0], entries.data(), total);
        split_nodes(split_rules, nodes, pending, entries.data(), scratch.get(), entries.data());
    }

    // Each subtree's range follows the top's, as large as its entries allow.
    const uint32_t top_count = nodes.end();
    std::vector<std::unique_ptr<subtree_job_t>> jobs;
    uint32_t range_begin = top_count;
    for (const waiting_node_t& waiting : pending) {
        const uint32_t below_root = 2 * nodes[waiting.index].count - 2;
        const node_range_t range(all_nodes.get(), range_begin, range_begin + below_root);
        jobs.push_back(std::make_unique<subtree_job_t>(split_rules, leaf_rules, lists, range, waiting));
        range_begin += below_root;
    }
    run_side_by_side(jobs);
    // The subtrees put their own entries in order; the leaves of the top
    // are put here.
    if (built_in)
        for (uint32_t i = 0; i < top_count; ++i)
            if (nodes[i].is_leaf())
                place_run(split.get(), entries.data(), placed.get(), nodes[i].first, nodes[i].count);

    // Offsets: a node, then its second child's subtree, then its first's.
    state_ = BOX_TREE_writing;
    size_t cursor = 0;
    std::vector<uint32_t> unplaced{0};
    while (!unplaced.empty()) {
        build_node_t& node = nodes[unplaced.back()];
        unplaced.pop_back();
        cursor = (cursor + node_alignment - 1) & ~(node_alignment - 1);
        node.offset = cursor;
        if (node.is_leaf()) {
            const box_tree_entry_t* first = ordered + node.first;
            cursor += leaf_size ? leaf_size(first, node.count, user_data) : box_tree_leaf_size(node.count);
        } else {
            cursor += box_tree_inner_size;
            unplaced.push_back(node.first_child);
            unplaced.push_back(node.first_child + 1);
        }
    }
    if (cursor > UINT32_MAX) {
        log_error("[segment] A tree of %u entries needs %zu bytes, beyond what one buffer holds.", total, cursor);
        state_ = BOX_TREE_idle;
        return false;
    }
    std::byte* buffer = static_cast<std::byte*>(::operator new(std::max<size_t>(cursor, 1), std::nothrow));
    if (!buffer) {
        state_ = BOX_TREE_idle;
        return false;
    }
    out.buffer_.reset(buffer);
    out.size_ = uint32_t(cursor);

    // The subtrees below the top, side by side, then the top over them.
    for (const auto& job : jobs)
        job->buffer = buffer;
    run_side_by_side(jobs);
    write_nodes(leaf_rules, nodes, 0, top_count, ordered, buffer);
    out.root_ = nodes[0].written;
    state_ = BOX_TREE_idle;
    return true;
}

}  // namespace zarel
