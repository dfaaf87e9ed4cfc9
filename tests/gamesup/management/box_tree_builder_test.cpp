#include "gamesup/management/box_tree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "system/worker_pool.h"
#include "zlcore/math/mt_random.h"

namespace zarel {
namespace {

box_tree_entry_t entry_at(uint32_t id, const vec3_t& centre, float half)
{
    return {id, centre, centre - vec3_t{half, half, half}, centre + vec3_t{half, half, half}};
}

// The leaves in buffer order would hide the write order; this walks first
// child first and lists each leaf's ids.
void collect_leaves(const kdop_bounds_t* node, std::vector<std::vector<uint32_t>>& out)
{
    if (box_tree_is_leaf(*node)) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < box_tree_leaf_count(*node); ++i)
            ids.push_back(box_tree_leaf_id(*node, i));
        out.push_back(ids);
        return;
    }
    collect_leaves(box_tree_first_child(*node), out);
    collect_leaves(box_tree_second_child(*node), out);
}

std::vector<std::vector<uint32_t>> leaves_of(const box_tree_t& tree)
{
    std::vector<std::vector<uint32_t>> out;
    if (tree.root())
        collect_leaves(tree.root(), out);
    return out;
}

TEST(box_tree_builder, no_entries_give_an_empty_tree_and_free_the_old_one)
{
    box_tree_builder_t builder;
    box_tree_t tree;
    builder.add(entry_at(1, {0, 0, 0}, 1));
    ASSERT_TRUE(builder.build(tree));
    EXPECT_NE(tree.root(), nullptr);
    EXPECT_EQ(builder.entry_count(), 0u);  // used up
    ASSERT_TRUE(builder.build(tree));
    EXPECT_EQ(tree.root(), nullptr);
    EXPECT_EQ(tree.size(), 0u);
}

// A node first, then its second child's subtree, then its first child's,
// each record 8-aligned; inner records are one 10-DOP, leaves add 4 + 4n.
TEST(box_tree_builder, layout_puts_the_second_subtree_before_the_first)
{
    box_tree_builder_t builder;
    builder.minimum_count = 2;
    builder.add(entry_at(10, {-100, 0, 0}, 1));
    builder.add(entry_at(11, {99, 0, 0}, 1));
    builder.add(entry_at(12, {100, 0, 0}, 1));
    box_tree_t tree;
    ASSERT_TRUE(builder.build(tree));
    EXPECT_EQ(box_tree_inner_size, sizeof(kdop_bounds_t));
    EXPECT_EQ(box_tree_leaf_size(2), sizeof(kdop_bounds_t) + 12);
    const auto* root = reinterpret_cast<const std::byte*>(tree.root());
    const auto* first = reinterpret_cast<const std::byte*>(box_tree_first_child(*tree.root()));
    const auto* second = reinterpret_cast<const std::byte*>(box_tree_second_child(*tree.root()));
    EXPECT_EQ(second - root, ptrdiff_t(box_tree_inner_size));
    // The two-entry leaf ends 4 bytes short of an 8-byte boundary.
    EXPECT_EQ(size_t(first - second), (box_tree_leaf_size(2) + 7) / 8 * 8);
    EXPECT_EQ(tree.size(), size_t(first - root) + box_tree_leaf_size(1));
    EXPECT_EQ(leaves_of(tree), (std::vector<std::vector<uint32_t>>{{10}, {11, 12}}));
}

TEST(box_tree_builder, default_leaf_is_the_union_grown_by_a_metre)
{
    box_tree_builder_t builder;
    builder.minimum_size = 100;
    builder.add({1, {0, 0, 0}, {-1, -2, -3}, {1, 2, 3}});
    builder.add({2, {4, 0, 0}, {3, 0, 0}, {5, 1, 1}});
    box_tree_t tree;
    ASSERT_TRUE(builder.build(tree));
    ASSERT_TRUE(box_tree_is_leaf(*tree.root()));
    // The diagonal ranges come from the box corners: (x + z) / 2 from
    // (-1 - 3) / 2 to (5 + 1) / 2, (x - z) / 2 from (-1 - 3) / 2 to (5 - 0) / 2.
    const float minima[5] = {-2, -3, -4, -3, -3};
    const float maxima[5] = {6, 3, 4, 4, 3.5f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tree.root()->minima[i], minima[i]) << i;
        EXPECT_EQ(tree.root()->maxima[i], maxima[i]) << i;
    }
}

// The axis of the largest centre variance, ties to the later axis, split at
// the mean.
TEST(box_tree_builder, variance_chooser_picks_axis_and_mean)
{
    const struct {
        const char* name;
        std::vector<vec3_t> centres;
        int axis;
        float value;
    } cases[] = {
        {"spread in x", {{0, 0, 0}, {10, 1, 1}, {2, 0, 0}}, 0, 4.0f},
        {"spread in y", {{0, 0, 0}, {1, 9, 1}}, 1, 4.5f},
        {"spread in z", {{0, 0, 0}, {1, 1, -6}}, 2, -3.0f},
        {"x and y equal", {{0, 0, 0}, {2, 2, 0}}, 1, 1.0f},
        {"x and z equal", {{0, 0, 0}, {2, 0, 2}}, 2, 1.0f},
        {"coincident", {{3, 3, 3}, {3, 3, 3}}, 2, 3.0f},
    };
    for (const auto& c : cases) {
        std::vector<box_tree_entry_t> entries;
        for (const vec3_t& centre : c.centres)
            entries.push_back(entry_at(uint32_t(entries.size()), centre, 0));
        float value = 0;
        int axis = -1;
        EXPECT_TRUE(box_tree_split_by_variance(entries.data(), uint32_t(entries.size()), aabox_t{}, nullptr, value,
                                               axis));
        EXPECT_EQ(axis, c.axis) << c.name;
        EXPECT_FLOAT_EQ(value, c.value) << c.name;
    }
}

// Coincident centres put every entry on one side: each split goes by
// position, the first half (rounded down) to the first child, and ends.
TEST(box_tree_builder, one_sided_splits_halve_by_list_order)
{
    box_tree_builder_t builder;
    for (uint32_t id = 0; id < 5; ++id)
        builder.add(entry_at(id, {7, 7, 7}, float(id + 1)));
    box_tree_t tree;
    ASSERT_TRUE(builder.build(tree));
    EXPECT_EQ(leaves_of(tree), (std::vector<std::vector<uint32_t>>{{0}, {1}, {2}, {3}, {4}}));
    const kdop_bounds_t* first = box_tree_first_child(*tree.root());
    ASSERT_FALSE(box_tree_is_leaf(*first));
    EXPECT_EQ(box_tree_leaf_id(*box_tree_second_child(*first), 0), 1u);
}

// The count of a leaf is 16-bit: entries that would all share one leaf are
// split by position until every leaf fits.
TEST(box_tree_builder, leaves_never_hold_more_than_their_count_can_say)
{
    box_tree_builder_t builder;
    builder.minimum_size = 1.0f;
    const uint32_t total = box_tree_leaf_capacity + 10;
    for (uint32_t id = 0; id < total; ++id)
        builder.add(entry_at(id, {0, 0, 0}, 0.1f));
    box_tree_t tree;
    ASSERT_TRUE(builder.build(tree));
    const auto leaves = leaves_of(tree);
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].size(), total / 2);
    uint32_t expected = 0;
    for (const auto& leaf : leaves)
        for (uint32_t id : leaf)
            EXPECT_EQ(id, expected++);
    EXPECT_EQ(expected, total);
}

// A chooser of our own that refuses keeps the node a leaf; a leaf writer
// of our own decides the record.
kdop_bounds_t* tagged_leaf(const box_tree_entry_t* entries, uint32_t count, void* memory, void* user)
{
    ++*static_cast<int*>(user);
    auto* leaf = new (memory) kdop_bounds_t;
    kdop_bounds_t::add_point(*leaf, entries[0].centre);
    box_tree_write_leaf_ids(leaf, entries, count);
    return leaf;
}

TEST(box_tree_builder, custom_chooser_and_leaf_writer)
{
    int leaves_written = 0;
    box_tree_builder_t builder;
    builder.split_chooser = [](const box_tree_entry_t*, uint32_t, const aabox_t&, void*, float&, int&) {
        return false;
    };
    builder.leaf_writer = tagged_leaf;
    builder.user_data = &leaves_written;
    builder.add(entry_at(1, {0, 0, 0}, 1));
    builder.add(entry_at(2, {50, 0, 0}, 1));
    box_tree_t tree;
    ASSERT_TRUE(builder.build(tree));
    EXPECT_EQ(leaves_written, 1);
    EXPECT_EQ(leaves_of(tree), (std::vector<std::vector<uint32_t>>{{1, 2}}));
    EXPECT_EQ(tree.root()->maxima[0], 0.0f);
}

// Idle, collecting while entries come, splitting while the chooser is
// asked, writing while leaves are written, idle again with the entries'
// memory given back.
struct seen_states_t {
    const box_tree_builder_t* builder = nullptr;
    std::vector<box_tree_state_t> states;
};

TEST(box_tree_builder, states_follow_the_build_and_the_entries_go_with_it)
{
    box_tree_builder_t builder;
    seen_states_t seen{&builder, {}};
    builder.user_data = &seen;
    builder.split_chooser = [](const box_tree_entry_t* entries, uint32_t count, const aabox_t& box, void* user,
                               float& value, int& axis) {
        auto& s = *static_cast<seen_states_t*>(user);
        s.states.push_back(s.builder->state());
        return box_tree_split_by_variance(entries, count, box, user, value, axis);
    };
    builder.leaf_writer = [](const box_tree_entry_t* entries, uint32_t count, void* memory, void* user) {
        auto& s = *static_cast<seen_states_t*>(user);
        s.states.push_back(s.builder->state());
        auto* leaf = new (memory) kdop_bounds_t;
        box_tree_write_leaf_ids(leaf, entries, count);
        return leaf;
    };
    EXPECT_EQ(builder.state(), BOX_TREE_idle);
    for (uint32_t id = 0; id < 600; ++id)
        builder.add(entry_at(id, {float(id) * 10.0f, 0, 0}, 1));
    EXPECT_EQ(builder.state(), BOX_TREE_collecting);
    EXPECT_EQ(builder.entry_capacity() % box_tree_entry_chunk, 0u);
    box_tree_t tree;
    ASSERT_TRUE(builder.build(tree));
    EXPECT_EQ(builder.state(), BOX_TREE_idle);
    EXPECT_EQ(builder.entry_capacity(), 0u);
    ASSERT_FALSE(seen.states.empty());
    const auto first_write = std::find(seen.states.begin(), seen.states.end(), BOX_TREE_writing);
    EXPECT_TRUE(std::all_of(seen.states.begin(), first_write, [](box_tree_state_t s) { return s == BOX_TREE_splitting; }));
    EXPECT_TRUE(std::all_of(first_write, seen.states.end(), [](box_tree_state_t s) { return s == BOX_TREE_writing; }));
    EXPECT_EQ(std::count(seen.states.begin(), seen.states.end(), BOX_TREE_writing), 600);
}

// The builder takes the variance split's mean from sums gathered while it
// partitions; the tree must be the one the chooser itself gives when called
// as any other chooser, byte for byte up to where the buffer lies. Scattered
// boxes and a coarse grid with many equal centres (one-sided splits, full
// leaves split by position) both.
bool variance_through_pointer(const box_tree_entry_t* entries, uint32_t count, const aabox_t& box, void* user,
                              float& value, int& axis)
{
    return box_tree_split_by_variance(entries, count, box, user, value, axis);
}

void expect_same_nodes(const kdop_bounds_t* a, const kdop_bounds_t* b, const box_tree_t& tree_a,
                       const box_tree_t& tree_b)
{
    std::vector<std::pair<const kdop_bounds_t*, const kdop_bounds_t*>> pending{{a, b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        ASSERT_EQ(reinterpret_cast<const std::byte*>(x) - reinterpret_cast<const std::byte*>(tree_a.root()),
                  reinterpret_cast<const std::byte*>(y) - reinterpret_cast<const std::byte*>(tree_b.root()));
        ASSERT_EQ(std::memcmp(x->minima, y->minima, sizeof x->minima), 0);
        ASSERT_EQ(std::memcmp(x->maxima, y->maxima, sizeof x->maxima), 0);
        ASSERT_EQ(box_tree_is_leaf(*x), box_tree_is_leaf(*y));
        if (box_tree_is_leaf(*x)) {
            ASSERT_EQ(box_tree_leaf_count(*x), box_tree_leaf_count(*y));
            for (uint32_t i = 0; i < box_tree_leaf_count(*x); ++i)
                ASSERT_EQ(box_tree_leaf_id(*x, i), box_tree_leaf_id(*y, i));
        } else {
            pending.push_back({box_tree_first_child(*x), box_tree_first_child(*y)});
            pending.push_back({box_tree_second_child(*x), box_tree_second_child(*y)});
        }
    }
}

// Builds the entries with the built-in variance split and with the same
// split through a pointer, which is handed the measured box, and expects one
// tree; the built-in one goes to `out`.
template <typename Make>
void expect_built_in_matches_chooser(float minimum_size, uint32_t minimum_count, uint32_t count, Make&& make,
                                     box_tree_t& out)
{
    box_tree_builder_t built_in;
    box_tree_builder_t through_pointer;
    through_pointer.split_chooser = variance_through_pointer;
    for (box_tree_builder_t* builder : {&built_in, &through_pointer}) {
        builder->minimum_size = minimum_size;
        builder->minimum_count = minimum_count;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const box_tree_entry_t entry = make(i);
        built_in.add(entry);
        through_pointer.add(entry);
    }
    box_tree_t other;
    ASSERT_TRUE(built_in.build(out));
    ASSERT_TRUE(through_pointer.build(other));
    ASSERT_EQ(out.size(), other.size());
    expect_same_nodes(out.root(), other.root(), out, other);
}

TEST(box_tree_builder, built_in_variance_split_matches_the_chooser)
{
    for (const bool grid : {false, true}) {
        for (const uint32_t minimum_count : {0u, 1u, 4u}) {
            SCOPED_TRACE(testing::Message() << "grid " << grid << ", minimum count " << minimum_count);
            mt_random_t random;
            mt_random_t::seed(random, 17 + minimum_count);
            box_tree_t tree;
            expect_built_in_matches_chooser(grid ? 1.0f : 40.0f, minimum_count, grid ? 70000 : 3000,
                                            [&](uint32_t i) {
                const vec3_t centre = grid ? vec3_t{float(mt_random_t::next(random) % 4),
                                                    float(mt_random_t::next(random) % 3), 0.0f}
                                           : vec3_t{random_float01(random) * 9000.0f - 4000.0f,
                                                    random_float01(random) * 300.0f,
                                                    random_float01(random) * 9000.0f + 1.0e5f};
                return entry_at(i, centre, random_float01(random) * 20.0f);
            }, tree);
        }
    }
}

// The built-in split asks whether a node exceeds the leaf size by growing
// its entries' union only until it does: entries smaller than the size, whose
// union crosses it part way or never, and boxes with NaN or inverted sides
// must give the tree the measured box gives.
TEST(box_tree_builder, size_answered_part_way_matches_the_measured_box)
{
    mt_random_t random;
    mt_random_t::seed(random, 404);
    box_tree_t tree;
    expect_built_in_matches_chooser(4.0f, 1, 5000, [&](uint32_t i) {
        const vec3_t centre{random_float01(random) * 60.0f, random_float01(random) * 3.0f,
                            random_float01(random) * 60.0f};
        box_tree_entry_t entry = entry_at(i, centre, random_float01(random) * 0.6f);
        if (i % 97 == 0)
            entry.maximum.x = std::numeric_limits<float>::quiet_NaN();
        if (i % 89 == 0)
            std::swap(entry.minimum.z, entry.maximum.z);
        return entry;
    }, tree);
    // Leaves of several entries: the size, not the count, stopped the splits.
    size_t largest = 0;
    for (const std::vector<uint32_t>& leaf : leaves_of(tree))
        largest = std::max(largest, leaf.size());
    EXPECT_GT(largest, 1u);
}

// A large tree is split and written as subtrees on the workers, side by
// side: the tree is still the one a single thread makes, byte for byte.
TEST(box_tree_builder_threads, subtrees_on_the_workers_build_the_one_tree)
{
    worker_threads_start();
    box_tree_builder_t side_by_side;
    box_tree_builder_t one_thread;
    one_thread.split_chooser = variance_through_pointer;
    mt_random_t random;
    mt_random_t::seed(random, 2024);
    for (box_tree_builder_t* builder : {&side_by_side, &one_thread}) {
        builder->minimum_size = 1.0f;
        builder->minimum_count = 1;
    }
    for (uint32_t i = 0; i < 100000; ++i) {
        const vec3_t centre{random_float01(random) * 20000.0f, random_float01(random) * 50.0f,
                            random_float01(random) * 20000.0f};
        const box_tree_entry_t entry = entry_at(i, centre, random_float01(random) * 30.0f);
        side_by_side.add(entry);
        one_thread.add(entry);
    }
    box_tree_t a;
    box_tree_t b;
    const bool built = side_by_side.build(a);
    worker_threads_stop();
    ASSERT_TRUE(built);
    ASSERT_TRUE(one_thread.build(b));
    ASSERT_EQ(a.size(), b.size());
    expect_same_nodes(a.root(), b.root(), a, b);
}

// Whatever shape the build gives, a query through the tree must find the
// entries a plain scan finds: each leaf met by the query, its entries tested
// one by one, against every entry tested. Scattered boxes and a grid of
// shared centres (position splits), small trees on this thread and large
// ones as subtrees on the workers; every entry sits in exactly one leaf.
TEST(box_tree_builder_threads, queries_find_what_a_scan_of_the_entries_finds)
{
    struct case_t {
        uint32_t count;
        bool grid;
        float minimum_size;
        uint32_t minimum_count;
    };
    const case_t cases[] = {{1, false, 1.0f, 1},     {700, false, 1.0f, 1},   {700, true, 1.0f, 1},
                            {3000, false, 40.0f, 4}, {40000, false, 1.0f, 1}, {40000, true, 0.0f, 0}};
    struct workers_t {
        workers_t() { worker_threads_start(); }
        ~workers_t() { worker_threads_stop(); }
    } workers;
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, grid " << c.grid);
        mt_random_t random;
        mt_random_t::seed(random, 9000 + c.count);
        std::vector<box_tree_entry_t> entries;
        box_tree_builder_t builder;
        builder.minimum_size = c.minimum_size;
        builder.minimum_count = c.minimum_count;
        for (uint32_t i = 0; i < c.count; ++i) {
            const vec3_t centre = c.grid ? vec3_t{float(mt_random_t::next(random) % 40) * 50.0f, 0.0f,
                                                  float(mt_random_t::next(random) % 40) * 50.0f}
                                         : vec3_t{random_float01(random) * 2000.0f, random_float01(random) * 10.0f,
                                                  random_float01(random) * 2000.0f};
            entries.push_back(entry_at(i * 3 + 1, centre, 0.2f + random_float01(random) * 25.0f));
            builder.add(entries.back());
        }
        box_tree_t tree;
        ASSERT_TRUE(builder.build(tree));
        std::vector<uint32_t> seen;
        for (const std::vector<uint32_t>& leaf : leaves_of(tree))
            seen.insert(seen.end(), leaf.begin(), leaf.end());
        std::sort(seen.begin(), seen.end());
        ASSERT_EQ(seen.size(), entries.size());
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(seen[i], i * 3 + 1);
        for (uint32_t q = 0; q < 60; ++q) {
            const vec3_t at{random_float01(random) * 2200.0f - 100.0f, random_float01(random) * 10.0f,
                            random_float01(random) * 2200.0f - 100.0f};
            const vec3_t reach{random_float01(random) * 150.0f, 5.0f, random_float01(random) * 150.0f};
            const kdop_bounds_t query = kdop_bounds_t::of_box(at - reach, at + reach);
            std::vector<uint32_t> scanned;
            for (const box_tree_entry_t& e : entries)
                if (kdop_bounds_t::overlap(query, kdop_bounds_t::of_box(e.minimum, e.maximum)))
                    scanned.push_back(e.id);
            std::vector<uint32_t> found;
            box_tree_for_each_leaf(tree.root(), query, [&](const kdop_bounds_t& leaf) {
                for (uint32_t i = 0; i < box_tree_leaf_count(leaf); ++i) {
                    const box_tree_entry_t& e = entries[(box_tree_leaf_id(leaf, i) - 1) / 3];
                    if (kdop_bounds_t::overlap(query, kdop_bounds_t::of_box(e.minimum, e.maximum)))
                        found.push_back(e.id);
                }
            });
            std::sort(found.begin(), found.end());
            ASSERT_EQ(found, scanned) << "query " << q;
        }
    }
}

}  // namespace
}  // namespace zarel
